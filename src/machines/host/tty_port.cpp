#include "machines/host/tty_port.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machines/host/posix/host_signals.h"
#include "machines/host/shown_text.h"
#include "platform/uart8250_registers.h"

namespace host {

namespace {

// The tty's rate until the program loads a divisor.
constexpr uint16_t kInitialDivisor = 12;

}  // namespace

TtyPort::TtyPort(pc::Machine& machine, pc::Uart8250& uart, pc::SerialLine& line, std::string path,
                 LineTrace* trace)
    : LineBridge(machine, line),
      uart_(uart),
      path_(std::move(path)),
      trace_(trace),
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
    // Eleven characters at the tty's rate, and never less than a millisecond: with the two the
    // UART holds and what the program sends before it sees the XOFF, fewer than 16 bytes reach
    // the modem after it, and a slow line wakes the host once per eleven characters.
    constexpr pc::Picos kLeadCharacters = 11;
    const pc::Picos lead = kLeadCharacters * 10 * pc::bitTime(hostDivisor_);
    HostRealTime::of(machine_).setLead(this, std::max(lead, pc::kPicosPerMilli));
}

void TtyPort::closeDevice() {
    // What the line delivered is written out and drained before the tty closes: the modem
    // gets every byte the program sent, however soon after sending it the run ended.
    attachFd(-1);
    if (device_) {
        // What the device would not take, and what it took but never sent.
        if (const size_t dropped = untaken() + device_->finishOutput(); dropped > 0) {
            std::fprintf(stderr, "fwx: %s: %zu bytes never left the device; dropped\n",
                         shown(path_).c_str(), dropped);
        }
        device_.reset();
        HostRealTime::of(machine_).setLead(this, 0);
        linkEnded();
    }
}

bool TtyPort::firstAccess() {
    std::string error;
    device_ = TtyDevice::open(path_, pc::bitRate(kInitialDivisor), error);
    if (!device_) {
        refused_ = true;
        std::fprintf(stderr, "fwx: %s; the port is treated as missing\n", error.c_str());
        return false;
    }
    hostDivisor_ = kInitialDivisor;
    wantedDivisor_ = kInitialDivisor;
    allowLead();
    // From here on a hang-up of the terminal must not cut the flashing short, and a signal
    // that ends the run puts the port back first.
    linkStarted();
    attachFd(device_->fd());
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
    TtyDevice::ModemInputs in;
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
    applyPendingSpeed();
}

void TtyPort::applyPendingSpeed() {
    if (!device_ || wantedDivisor_ == hostDivisor_) {
        return;
    }
    const pc::Picos sending = line_.sendingUntil(&uart_);
    if (sending > machine_.now()) {
        // A character at the old rate is still on its way out: look again when it is done.
        speedTimer_.arm(sending);
        return;
    }
    flushToHost(true);
    errno = 0;
    if (device_->setSpeed(pc::bitRate(wantedDivisor_))) {
        hostDivisor_ = wantedDivisor_;
        allowLead();
        return;
    }
    const int error = errno;
    if (error == EIO) {
        markGone(error);  // the line is dead: that is said once, as a hang-up
    } else if (!gone() && !speedComplained_) {
        speedComplained_ = true;
        const std::string why = speedConstant(pc::bitRate(wantedDivisor_)) == B0
                                    ? std::string("no host speed for")
                                    : std::string("cannot set (") + std::strerror(error) + ")";
        std::fprintf(stderr, "fwx: %s: %s divisor %u (%d bit/s); it stays at %d bit/s\n",
                     shown(path_).c_str(), why.c_str(), static_cast<unsigned>(wantedDivisor_),
                     static_cast<int>(pc::bitRate(wantedDivisor_)),
                     static_cast<int>(device_->speed()));
    }
    wantedDivisor_ = hostDivisor_;
}

pc::LineSetting TtyPort::hostSetting() const {
    pc::LineSetting setting;
    setting.bitTime = pc::bitTime(hostDivisor_);
    setting.format = pc::FrameFormat{};
    return setting;
}

void TtyPort::toHost(uint8_t data, bool framingError) {
    if (trace_ != nullptr) {
        trace_->character(machine_.now(), "PC->modem", pc::bitRate(hostDivisor_), data,
                          framingError);
    }
    LineBridge::toHost(data, framingError);
}

void TtyPort::toLine(uint8_t data, const pc::LineSetting& /*setting*/) {
    if (trace_ != nullptr) {
        trace_->character(machine_.now(), "modem->PC", pc::bitRate(hostDivisor_), data, false);
    }
}

void TtyPort::wentAway(int error) {
    // A pty whose other side closed, and a USB adapter pulled out, both read as EIO.
    const std::string what = error == 0 || error == EIO
                                 ? std::string("hung up")
                                 : std::string("failed: ") + std::strerror(error);
    std::fprintf(stderr, "fwx: %s: the far end %s; what is sent from now on is lost\n",
                 shown(path_).c_str(), what.c_str());
}

}  // namespace host
