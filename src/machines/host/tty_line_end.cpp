#include "machines/host/tty_line_end.h"

#include <algorithm>
#include <cerrno>

#include "machines/host/shown_text.h"

namespace host {

// The UART, path and diagnostics are held by reference and must outlive this object.
TtyLineEnd::TtyLineEnd(pc::Machine& machine, pc::SerialLine& line, HostClock& clock,
                       const pc::Uart8250& uart, const std::string& path, LineTrace* trace,
                       Diagnostics& diagnostics)
    : LineBridge(machine, line, clock),
      uart_(uart),
      path_(path),
      trace_(trace),
      diagnostics_(diagnostics) {}

void TtyLineEnd::open(SerialDevice& device, uint16_t divisor) {
    device_ = &device;
    divisor_ = divisor;
    sentDivisor_ = divisor;
    allowLead();
    attach(&device);
}

void TtyLineEnd::close() {
    attach(nullptr);
    if (device_ != nullptr) {
        clock_.setLead(this, 0);
        device_ = nullptr;
    }
}

void TtyLineEnd::allowLead() {
    // Eleven characters at the device's rate, and never less than a millisecond: with the two
    // the UART holds and what the program sends before it sees the XOFF, fewer than 16 bytes
    // reach the modem after it, and a slow line wakes the host once per eleven characters.
    constexpr int64_t kLeadCharacters = 11;
    const pc::Picos lead = kLeadCharacters * 10 * pc::bitTime(divisor_);
    clock_.setLead(this, std::max(lead, pc::kPicosPerMilli));
}

void TtyLineEnd::divisorSet(uint16_t divisor) {
    if (device_ == nullptr || divisor == 0 || divisor == sentDivisor_) {
        return;
    }
    if (!device_->hasSpeed(pc::bitRate(divisor))) {
        sayNoSpeed(divisor, "no host speed for");
        return;
    }
    sentDivisor_ = divisor;
    queueRateChange(settingOf(divisor), line_.sendingUntil(&uart_));
}

void TtyLineEnd::rateReached(const pc::LineSetting& setting) {
    if (device_ == nullptr) {
        return;
    }
    const uint16_t divisor = pc::divisorOf(setting.bitTime);
    const Status set = device_->setSpeed(pc::bitRate(divisor));
    if (set) {
        divisor_ = divisor;
        allowLead();
        return;
    }
    if (meansGone(set.failure().systemError)) {
        // The line is dead: that is said once, as a hang-up.
        const std::string step = "setting " + std::to_string(pc::bitRate(divisor)) + " bit/s";
        deviceDied(set.failure().systemError, step.c_str());
    } else if (!gone()) {
        sayNoSpeed(divisor, "cannot set (" + set.failure().message + ")");
    }
    if (sentDivisor_ == divisor && ratesQueued() == 0) {
        sentDivisor_ = divisor_;  // what the UART sends from now on meets the device's rate
    }
}

void TtyLineEnd::sayNoSpeed(uint16_t divisor, const std::string& why) {
    diagnostics_.sayOnce("speed " + path_,
                         shown(path_) + ": " + why + " divisor " + std::to_string(divisor) + " (" +
                             std::to_string(pc::bitRate(divisor)) + " bit/s); it stays at " +
                             std::to_string(device_->speed()) + " bit/s");
}

size_t TtyLineEnd::outputQueued() const {
    return device_ != nullptr ? device_->queuedOutput() : 0;
}

void TtyLineEnd::waitForOutput(int32_t millis) {
    if (device_ != nullptr) {
        device_->waitForOutput(millis);
    }
}

void TtyLineEnd::toHost(uint8_t data, bool framingError) {
    if (trace_ != nullptr) {
        // At the rate it leaves the device at.
        trace_->character(machine_.now(), "PC->modem",
                          pc::bitRate(pc::divisorOf(queuedSetting().bitTime)), data, framingError);
    }
    LineBridge::toHost(data, framingError);
}

void TtyLineEnd::toLine(uint8_t data, const pc::LineSetting& /*setting*/) {
    if (trace_ != nullptr) {
        trace_->character(machine_.now(), "modem->PC", pc::bitRate(divisor_), data, false);
    }
}

void TtyLineEnd::wentAway(int /*error*/, const char* /*step*/) {
    diagnostics_.say(shown(path_) + ": the far end " + loss().said() +
                     "; what is sent from now on is lost");
}

}  // namespace host
