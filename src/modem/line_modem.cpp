#include "modem/line_modem.h"

namespace modem {

LineModem::LineModem(pc::Machine& machine, pc::SerialLine& line, const Settings& settings,
                     Payload loader, Payload modemCode)
    : machine_(machine), line_(line), core_(machine, settings, *this, loader, modemCode) {
    core_.start();
}

pc::LineSetting LineModem::receiverSetting(const pc::LineSetting& sent) const {
    return autobaud_ ? sent : setting_;
}

void LineModem::receive(uint8_t data, bool framingError, const pc::LineSetting& sent) {
    core_.receive(data, framingError, pc::rateOf(receiverSetting(sent).bitTime));
}

void LineModem::transmit(uint8_t byte) {
    line_.transmit(this, byte, setting_);
}

void LineModem::setRate(int32_t bitsPerSecond, bool autobaud) {
    setting_.bitTime = pc::bitTimeAt(bitsPerSecond);
    autobaud_ = autobaud;
}

}  // namespace modem
