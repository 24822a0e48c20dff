#include "machines/host/tty_port.h"

#include "machines/host/shown_text.h"
#include "platform/uart8250_registers.h"

namespace host {

namespace {

// The device's rate until the program loads a divisor.
constexpr uint16_t kInitialDivisor = 12;

}  // namespace

TtyPort::TtyPort(pc::Machine& machine, pc::Uart8250& uart, pc::SerialLine& line, std::string path,
                 LineTrace* trace, HostSystem& system, Diagnostics& diagnostics)
    : machine_(machine),
      uart_(uart),
      path_(std::move(path)),
      system_(system),
      diagnostics_(diagnostics),
      lineEnd_(machine, line, system.clockOf(machine), uart, path_, trace, diagnostics) {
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

void TtyPort::closeDevice() {
    // What the line delivered is written out and drained before the device closes: the modem
    // gets every byte the program sent, however soon after sending it the run ended, each at
    // the rate it was sent at.
    lineEnd_.close();
    if (device_) {
        // What the device would not take, and what it took but never sent.
        if (const size_t dropped = lineEnd_.untaken() + device_->finishOutput(); dropped > 0) {
            diagnostics_.say(shown(path_) + ": " + std::to_string(dropped) +
                             " bytes never left the device; dropped");
        }
        device_.reset();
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
    lineEnd_.open(*device_, kInitialDivisor);
    readModemInputs();
    return true;
}

void TtyPort::modemControlChanged(uint8_t mcr) {
    if (!device_ || mcr == lastMcr_) {
        return;
    }
    lastMcr_ = mcr;
    const Status set =
        device_->setModemLines((mcr & uart::mcr::kDtr) != 0, (mcr & uart::mcr::kRts) != 0);
    if (!set && meansGone(set.failure().systemError)) {
        lineEnd_.deviceDied(set.failure().systemError, "setting DTR and RTS");
        return;
    }
    if (!set) {
        diagnostics_.sayOnce("lines " + path_, shown(path_) + ": cannot set DTR and RTS (" +
                                                   set.failure().message + ")");
    }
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
    lineEnd_.divisorSet(divisor);
}

}  // namespace host
