/*
 * Couples a modem core to a serial line: receive hands each byte from the line to the core with
 * the rate it was taken at, and the core sends and changes speed through transmit and setRate. The
 * rate held here sets the speed of outgoing bytes, and of incoming ones too unless autobaud is on.
 * Bytes that arrive while the core is in its receiving state are also timed, per stage.
 */
#include "platform/host/modem_endpoint.h"

#include <cstdio>

namespace host {

// Both end times are stop bits, so the span covers one frame fewer than the bytes: 11 bytes of 1
// ms frames over 20 ms give 10 / 20 = 0.5.
double StreamMeasure::busy() const {
    if (bytes < 2 || last <= first) {
        return bytes == 0 ? 0.0 : 1.0;
    }
    return static_cast<double>(frameTime) * (bytes - 1) / static_cast<double>(last - first);
}

ModemEndpoint::ModemEndpoint(pc::Machine& machine, pc::SerialLine& line, const LineBridge& hostSide,
                             const modem::Settings& settings)
    : machine_(machine),
      line_(line),
      hostSide_(hostSide),
      core_(std::make_unique<modem::ModemCore>(machine, settings, *this, modem::embeddedLoader(),
                                               modem::embeddedModemCode())) {}

pc::LineSetting ModemEndpoint::settingOf(int32_t rate) const {
    pc::LineSetting setting;
    setting.bitTime = pc::bitTimeAt(rate);
    return setting;
}

pc::LineSetting ModemEndpoint::receiverSetting(const pc::LineSetting& sent) const {
    // A start-bit measurement takes the character at the rate it was sent at.
    return autobaud_ ? sent : settingOf(rate_);
}

void ModemEndpoint::receive(uint8_t data, bool framingError, const pc::LineSetting& sent) {
    const pc::LineSetting setting = receiverSetting(sent);
    const int32_t rate = pc::rateOf(setting.bitTime);
    if (core_->state() == modem::ModemCore::State::Receiving) {
        StreamMeasure& measure = streams_[core_->stage() == 0 ? 0 : 1];
        const pc::Picos at = machine_.now();
        if (measure.bytes == 0) {
            measure.first = at;
            measure.frameTime = setting.bitTime * setting.format.frameBits();
        }
        measure.last = at;
        ++measure.bytes;
    }
    // The core gets the byte last, so the byte is measured under the state and stage it arrived
    // in.
    core_->receive(data, framingError, rate);
}

void ModemEndpoint::transmit(uint8_t byte) {
    const pc::LineSetting setting = settingOf(rate_);
    line_.transmit(this, byte, setting);
}

void ModemEndpoint::setRate(int32_t bitsPerSecond, bool autobaud) {
    rate_ = bitsPerSecond;
    autobaud_ = autobaud;
    if (onRate_) {
        onRate_(rate_, autobaud_);
    }
}

}  // namespace host
