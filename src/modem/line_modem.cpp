#include "modem/line_modem.h"

namespace modem {

LineModem::LineModem(pc::Machine& machine, pc::SerialLine& line, const Settings& settings,
                     Payload loader, Payload modemCode)
    : machine_(machine), line_(line), core_(machine, settings, *this, loader, modemCode) {
    core_.start();
}

pc::LineSetting LineModem::receiverSetting() const {
    if (!autobaud_) {
        return setting_;
    }
    // Autobauding measures the start bit the receiver has just seen: that of the newest
    // character the PC put on the line.
    const std::vector<pc::WireRecord>& log = line_.wireLog();
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        if (it->direction == pc::WireRecord::Direction::FromPc &&
            it->character.start <= machine_.now()) {
            measuredRate_ = pc::rateOf(it->character.setting.bitTime);
            return it->character.setting;
        }
    }
    return setting_;
}

void LineModem::receive(uint8_t data, bool framingError) {
    core_.receive(data, framingError, autobaud_ ? measuredRate_ : pc::rateOf(setting_.bitTime));
}

void LineModem::transmit(uint8_t byte) {
    line_.transmit(this, byte, setting_);
}

void LineModem::setRate(int32_t bitsPerSecond, bool autobaud) {
    setting_.bitTime = pc::bitTimeAt(bitsPerSecond);
    autobaud_ = autobaud;
}

}  // namespace modem
