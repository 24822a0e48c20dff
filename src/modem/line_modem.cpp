/*
 * Joins the modem core to a serial line: arriving characters go to the core with the bit time they
 * are read at, and the core's bytes and rate changes come back through the private Transport
 * calls. setRate() decides both directions, as transmit() sends at setting_ and receive() reads at
 * it unless autobauding.
 */
#include "modem/line_modem.h"

#include <utility>

namespace modem {

double StreamMeasure::busy() const {
    if (bytes < 2 || last <= first) {
        return bytes == 0 ? 0.0 : 1.0;
    }
    // Both ends are stop bits, so the span covers one frame fewer than the bytes. Eleven bytes of
    // 1 ms frames over 20 ms give 10 / 20 = 0.5.
    return static_cast<double>(frameTime) * (bytes - 1) / static_cast<double>(last - first);
}

LineModem::LineModem(pc::Machine& machine, pc::SerialLine& line, const Settings& settings,
                     Payload loader, Payload modemCode)
    : machine_(machine), line_(line), core_(machine, settings, *this, loader, modemCode) {
    // core_ is the last member, so the rate and setting fields are already initialised when the
    // core calls back into setRate().
    core_.start();
}

void LineModem::onRate(std::function<void(int32_t, bool)> hook) {
    onRate_ = std::move(hook);
    // Rates set during construction came before a hook could be installed, so the present one is
    // passed on here.
    if (onRate_) {
        onRate_(rate_, autobaud_);
    }
}

pc::LineSetting LineModem::receiverSetting(const pc::LineSetting& sent) const {
    return autobaud_ ? sent : setting_;
}

// In line: it runs for every character the standalone modem receives.
inline void LineModem::measure(const pc::LineSetting& setting) {
    if (core_.state() != ModemCore::State::Receiving) {
        return;
    }
    StreamMeasure& measure = streams_[core_.stage() == 0 ? 0 : 1];
    const pc::Picos at = machine_.now();
    if (measure.bytes == 0) {
        measure.first = at;
        // Taken from the first byte alone; busy() assumes the whole stream keeps that frame
        // length.
        measure.frameTime = setting.bitTime * setting.format.frameBits();
    }
    measure.last = at;
    ++measure.bytes;
}

void LineModem::receive(uint8_t data, bool framingError, const pc::LineSetting& sent) {
    const pc::LineSetting& setting = autobaud_ ? sent : setting_;
    if (measuring_) {
        measure(setting);
    }
    core_.receiveAtBitTime(data, framingError, setting.bitTime);
}

void LineModem::transmit(uint8_t byte) {
    line_.transmit(this, byte, setting_);
}

void LineModem::setRate(int32_t bitsPerSecond, bool autobaud) {
    rate_ = bitsPerSecond;
    setting_.bitTime = pc::bitTimeAt(bitsPerSecond);
    autobaud_ = autobaud;
    if (onRate_) {
        onRate_(rate_, autobaud_);
    }
}

}  // namespace modem
