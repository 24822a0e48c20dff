#include "machines/host/tty_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "machines/host/shown_text.h"
#include "platform/uart8250_registers.h"

namespace host {

namespace {

// The device's rate until the program loads a divisor.
constexpr uint16_t kInitialDivisor = 12;

// The time `bytes` take at `divisor`'s rate, ten bits each.
pc::Picos byteTime(size_t bytes, uint16_t divisor) {
    return static_cast<pc::Picos>(bytes) * 10 * pc::bitTime(divisor);
}

}  // namespace

TtyPort::TtyPort(pc::Machine& machine, pc::Uart8250& uart, pc::SerialLine& line, std::string path,
                 LineTrace* trace, HostSystem& system, Diagnostics& diagnostics)
    : machine_(machine),
      uart_(uart),
      line_(line),
      path_(std::move(path)),
      system_(system),
      diagnostics_(diagnostics),
      lineEnd_(machine, line, system.clockOf(machine), uart, path_, trace, diagnostics),
      speedTimer_(machine, [this] { applyPendingSpeed(); }) {
    uart_.attachBackend(this);
    machine_.addFinishing(this);
}

TtyPort::~TtyPort() {
    machine_.removeFinishing(this);
    uart_.attachBackend(nullptr);
    closeDevice();
}

void TtyPort::runEnded() {
    closeDevice();
}

void TtyPort::allowLead() {
    // Eleven characters at the device's rate, and never less than a millisecond: with the two
    // the UART holds and what the program sends before it sees the XOFF, fewer than 16 bytes
    // reach the modem after it, and a slow line wakes the host once per eleven characters.
    constexpr size_t kLeadCharacters = 11;
    const pc::Picos lead = byteTime(kLeadCharacters, lineEnd_.divisor());
    system_.clockOf(machine_).setLead(this, std::max(lead, pc::kPicosPerMilli));
}

void TtyPort::closeDevice() {
    if (draining_) {
        // The run ended in the middle of a speed change: what was sent at the old rate
        // leaves at it before the rest follows at the new one.
        lineEnd_.flushToHost(true);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (device_ && device_->queuedOutput() > 0 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        setWantedSpeed();
    }
    // What the line delivered is written out and drained before the device closes: the modem
    // gets every byte the program sent, however soon after sending it the run ended.
    lineEnd_.attach(nullptr);
    if (device_) {
        // What the device would not take, and what it took but never sent.
        if (const size_t dropped = lineEnd_.untaken() + device_->finishOutput(); dropped > 0) {
            diagnostics_.say(shown(path_) + ": " + std::to_string(dropped) +
                             " bytes never left the device; dropped");
        }
        device_.reset();
        system_.clockOf(machine_).setLead(this, 0);
    }
}

bool TtyPort::firstAccess() {
    Result<std::unique_ptr<SerialDevice>> opened =
        system_.openSerial(path_, pc::bitRate(kInitialDivisor));
    if (!opened) {
        refused_ = true;
        diagnostics_.say(opened.failure().message + "; the port is treated as missing");
        return false;
    }
    device_ = opened.take();
    lineEnd_.setDivisor(kInitialDivisor);
    wantedDivisor_ = kInitialDivisor;
    allowLead();
    lineEnd_.attach(device_.get());
    readModemInputs();
    return true;
}

void TtyPort::modemControlChanged(uint8_t mcr) {
    if (!device_ || mcr == lastMcr_) {
        return;
    }
    lastMcr_ = mcr;
    device_->setModemLines((mcr & uart::mcr::kDtr) != 0, (mcr & uart::mcr::kRts) != 0);
    // A modem answers DTR with DSR and carrier.
    readModemInputs();
}

void TtyPort::readModemInputs() {
    ModemInputs in;
    if (!device_->modemInputs(in)) {
        return;  // a pty has no modem status lines
    }
    uint8_t msr = 0;
    msr |= in.cts ? uart::msr::kCts : 0;
    msr |= in.dsr ? uart::msr::kDsr : 0;
    msr |= in.ri ? uart::msr::kRi : 0;
    msr |= in.dcd ? uart::msr::kDcd : 0;
    uart_.setModemInputs(msr);
}

void TtyPort::lineSettingsChanged(uint16_t divisor, uint8_t lcr) {
    if (!device_ || (lcr & uart::lcr::kDlab) != 0) {
        return;  // not open, or the latch is still being loaded
    }
    if (divisor == 0 || divisor == wantedDivisor_) {
        return;
    }
    wantedDivisor_ = divisor;
    if (!draining_) {
        applyPendingSpeed();
    }
}

void TtyPort::applyPendingSpeed() {
    if (!device_ || (!draining_ && wantedDivisor_ == lineEnd_.divisor())) {
        return;
    }
    const pc::Picos now = machine_.now();
    if (!draining_) {
        const pc::Picos sending = line_.sendingUntil(&uart_);
        if (sending > now) {
            // A character at the old rate is still on its way out: look again when it is done.
            speedTimer_.arm(sending);
            return;
        }
        // Everything waiting for the device went at the old rate; what comes now waits.
        draining_ = true;
        lineEnd_.holdToHost();
        lineEnd_.flushToHost(false);
        const size_t queued = lineEnd_.beforeHeld() + device_->queuedOutput();
        drainDeadline_ = now + byteTime(queued, lineEnd_.divisor()) + 500 * pc::kPicosPerMilli;
    } else {
        lineEnd_.flushToHost(false);
    }
    const size_t left = lineEnd_.beforeHeld() + device_->queuedOutput();
    if (left > 0 && now < drainDeadline_ && !lineEnd_.gone()) {
        // About when the next of them has left, and never busier than once a millisecond.
        speedTimer_.arm(now + std::max(byteTime(1, lineEnd_.divisor()), pc::kPicosPerMilli));
        return;
    }
    setWantedSpeed();
}

void TtyPort::setWantedSpeed() {
    draining_ = false;
    const uint16_t divisor = wantedDivisor_;
    const Status set = device_ ? device_->setSpeed(pc::bitRate(divisor)) : Status{};
    if (set) {
        lineEnd_.setDivisor(divisor);
        allowLead();
    } else if (set.failure().systemError == EIO) {
        lineEnd_.deviceDied(EIO);  // the line is dead: that is said once, as a hang-up
    } else if (!lineEnd_.gone()) {
        const std::string why = !device_->hasSpeed(pc::bitRate(divisor))
                                    ? std::string("no host speed for")
                                    : "cannot set (" + set.failure().message + ")";
        diagnostics_.sayOnce("speed " + path_, shown(path_) + ": " + why + " divisor " +
                                                   std::to_string(divisor) + " (" +
                                                   std::to_string(pc::bitRate(divisor)) +
                                                   " bit/s); it stays at " +
                                                   std::to_string(device_->speed()) + " bit/s");
    }
    wantedDivisor_ = lineEnd_.divisor();
    lineEnd_.releaseToHost();
    lineEnd_.flushToHost(false);
}

}  // namespace host
