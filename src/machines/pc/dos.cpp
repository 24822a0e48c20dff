#include "machines/pc/dos.h"

#include "machines/pc/bios.h"
#include "machines/pc/console.h"
#include "machines/pc/keyboard.h"
#include "machines/pc/machine.h"

namespace pc {

namespace {

// A program asking "key available?" this many times in a row, with no key buffered or on its
// way, is waiting for a key: only then does the console get asked for one. A single look (the
// break hook emptying the buffer) never takes a scripted key.
constexpr uint32_t kPollsBeforeWaiting = 8;

// The BIOS keyboard services enable interrupts while they look for a key, so a key on its
// way arrives even when the caller had them off.
class InterruptsOn {
  public:
    explicit InterruptsOn(Machine& machine) : machine_(machine), saved_(machine.interruptFlag()) {
        machine_.setInterruptFlag(true);
        machine_.runPending();
    }
    ~InterruptsOn() { machine_.setInterruptFlag(saved_); }
    InterruptsOn(const InterruptsOn&) = delete;
    InterruptsOn& operator=(const InterruptsOn&) = delete;

  private:
    Machine& machine_;
    bool saved_;
};

}  // namespace

Dos::Dos(Machine& machine) : machine_(machine) {}

void Dos::checkBreak(bool consoleCall) {
    BiosData& bios = machine_.bios();
    if (firmware::breakEndsProgram(break_, consoleCall, [&bios] {
            return firmware::takeBreak(bios.breakSeen, bios.typeAhead);
        })) {
        exit(kBreakExitCode);
    }
}

bool Dos::keyOnItsWay() const {
    return !machine_.bios().typeAhead.empty() || machine_.keyboard().busy();
}

bool Dos::keyAvailable() {
    checkBreak(true);
    machine_.console().pollKeys(machine_);
    InterruptsOn window(machine_);
    if (!machine_.bios().typeAhead.empty()) {
        emptyPolls_ = 0;
        return true;
    }
    if (!keyOnItsWay() && ++emptyPolls_ >= kPollsBeforeWaiting) {
        emptyPolls_ = 0;
        machine_.console().waitForKey(machine_);
        machine_.runPending();
    }
    return !machine_.bios().typeAhead.empty();
}

uint8_t Dos::readKey() {
    for (;;) {
        checkBreak(true);
        machine_.console().pollKeys(machine_);
        InterruptsOn window(machine_);
        TypeAheadBuffer& buffer = machine_.bios().typeAhead;
        if (!buffer.empty()) {
            const uint16_t word = buffer.front();
            buffer.pop();
            emptyPolls_ = 0;
            return static_cast<uint8_t>(word & 0xFF);
        }
        if (!keyOnItsWay()) {
            machine_.console().waitForKey(machine_);
            machine_.runPending();
        }
        if (buffer.empty()) {
            machine_.idleWait();
        }
    }
}

void Dos::exit(int code) {
    throw ProgramExit{code};
}

}  // namespace pc
