// The machine itself: construction of its devices, the run of a program, the CPU's interrupt
// flag and vector table.
#include "machines/pc/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "machines/pc/bios.h"
#include "machines/pc/console.h"
#include "machines/pc/dos.h"
#include "machines/pc/keyboard.h"
#include "machines/pc/screen.h"
#include "machines/pc/standard_output.h"
#include "machines/pc/text_files.h"
#include "machines/pc/timer.h"
#include "platform/shared.h"

namespace pc {

namespace {

// The CPU time of one boundary in real time: the fast path only counts boundaries there, and
// the slow path reads the host clock every few hundred of them.
constexpr Picos kRealQuantum = 1;

}  // namespace

Machine::Machine(MachineConfig config, std::unique_ptr<ConsoleBackend> console,
                 std::unique_ptr<RealTimeSource> realTime)
    : config_(std::move(config)),
      console_(std::move(console)),
      pic_(*this),
      realTime_(std::move(realTime)) {
    if (config_.idleLimit == 0) {
        config_.idleLimit = 1;
    }
    bios_ = std::make_unique<BiosData>();
    timer_ = std::make_unique<SystemTimer>(*this);
    keyboard_ = std::make_unique<KeyboardController>(*this);
    dos_ = std::make_unique<Dos>(*this);
    screen_ = std::make_unique<Screen>(*console_);
    stdout_ = std::make_unique<StandardOutput>(*console_, *screen_);
    files_ = std::make_unique<TextFiles>(config_.workingDirectory);
    mapPorts(pic::kBase, pic::kRegisterCount, &pic_);
    mapPorts(keyboard_controller::kDataPort,
             keyboard_controller::kStatusPort - keyboard_controller::kDataPort + 1,
             keyboard_.get());
    installBiosVectors(*this);
}

Machine::~Machine() {
    // Devices owned by the machine cancel their timers as they go; make sure nothing is left
    // pointing at the machine through the fast path.
    while (activeDepth_ > 0) {
        deactivate();
    }
    console_.reset();
    files_.reset();
    stdout_.reset();
    screen_.reset();
    dos_.reset();
    keyboard_.reset();
    timer_.reset();
}

Machine* Machine::current_ = nullptr;

void Machine::noMachine() {
    std::fputs("fwx: a platform procedure was called with no machine running\n", stderr);
    std::abort();
}

void Machine::setRealTime(std::unique_ptr<RealTimeSource> realTime) {
    realTime_ = std::move(realTime);
}

void Machine::activate() {
    if (activeDepth_++ > 0) {
        return;
    }
    if (config_.clock == ClockMode::Real && realTime_ == nullptr) {
        std::fputs("fwx: a machine in real time was started without the host's clock\n", stderr);
        std::abort();
    }
    boundary::FastPath& f = boundary::fastPath;
    previous_ = current_;
    if (previous_ != nullptr) {
        previous_->now_ = f.now;
    }
    current_ = this;
    f.quantum = config_.clock == ClockMode::Virtual ? config_.quantum : kRealQuantum;
    f.now = now_;
    limitStale_ = true;
    f.firstIdleCheck = firstIdleCheck();
    restartIdleRun();
    updateDue();
    recomputeInterruptReady();
}

void Machine::deactivate() {
    if (--activeDepth_ > 0) {
        return;
    }
    boundary::FastPath& f = boundary::fastPath;
    now_ = f.now;
    current_ = previous_;
    Machine* previous = previous_;
    previous_ = nullptr;
    if (previous != nullptr) {
        f.quantum = previous->config_.clock == ClockMode::Virtual ? previous->config_.quantum
                                                                  : kRealQuantum;
        f.now = previous->now_;
        previous->limitStale_ = true;
        f.firstIdleCheck = previous->firstIdleCheck();
        previous->restartIdleRun();
        previous->updateDue();
        previous->recomputeInterruptReady();
    } else {
        f = boundary::FastPath{};
    }
}

int Machine::run(int (*entry)(int, char**), int argc, char** argv) {
    activate();
    console_->start(*this);
    int result = 0;
    try {
        result = entry(argc, argv);
    } catch (const ProgramExit& exit) {
        result = exit.code;
    }
    finishDevices();
    stdout_->flush();
    files_->closeAll();
    dos_->setCtrlBreakHook(nullptr);
    console_->stop();
    deactivate();
    return result & 0xFF;
}

void Machine::addFinishing(FinishingDevice* device) {
    finishing_.push_back(device);
}

void Machine::removeFinishing(FinishingDevice* device) {
    finishing_.erase(std::remove(finishing_.begin(), finishing_.end(), device), finishing_.end());
}

void Machine::finishDevices() {
    const auto busy = [this] {
        return std::any_of(finishing_.begin(), finishing_.end(),
                           [](const FinishingDevice* d) { return d->finishing(); });
    };
    if (busy()) {
        // Nothing of the program runs once it has ended: its handlers are not called again.
        const bool flag = interruptFlag_;
        setInterruptFlag(false);
        const Picos bound = now() + kFinishingBound;
        while (busy() && now() < bound) {
            advanceTo(std::min(nextDue(), bound));
        }
        setInterruptFlag(flag);
    }
    // A copy: a device may leave the list as it lets go.
    const std::vector<FinishingDevice*> devices = finishing_;
    for (FinishingDevice* device : devices) {
        device->runEnded();
    }
}

int Machine::run(int (*entry)(int, char**), const std::vector<std::string>& args) {
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return run(entry, static_cast<int>(copies.size()), argv.data());
}

void Machine::setInterruptFlag(bool on) {
    interruptFlag_ = on;
    recomputeInterruptReady();
}

void Machine::setVector(uint8_t number, InterruptHandler handler) {
    vectors_[number] = handler;
}

void Machine::callHandler(InterruptHandler handler) {
    if (handler == nullptr) {
        return;
    }
    // Restores the flag and the depth even when the program is ended from inside.
    struct Frame {
        Machine& machine;
        bool savedFlag;
        ~Frame() {
            --machine.handlerDepth_;
            machine.setInterruptFlag(savedFlag);
            // What the handler loaded is no part of a loop the foreground may be polling in.
            boundary::forgetTrail();
        }
    } frame{*this, interruptFlag_};
    ++handlerDepth_;
    setInterruptFlag(false);
    handler();
}

uint32_t Machine::rebootRequests() const {
    return bios_->rebootRequests;
}

}  // namespace pc
