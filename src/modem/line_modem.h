// The simulated modem on a serial line of the PC model: the far end of a UART's line, driven
// by the machine's scheduler, in virtual or real time alike.
#pragma once

#include "modem/core.h"
#include "platform/pc/line.h"
#include "platform/pc/machine.h"

namespace modem {

class LineModem : public pc::LineEndpoint, private Transport {
  public:
    // The modem is powered on at once and waits for the wake sequence. Wire it to the line
    // (SerialLine::connect, or Board::wire) before the program runs.
    LineModem(pc::Machine& machine, pc::SerialLine& line, const Settings& settings, Payload loader,
              Payload modemCode);

    ModemCore& core() { return core_; }
    const ModemCore& core() const { return core_; }

    // Autobauding, it takes each character at the setting it was sent with.
    pc::LineSetting receiverSetting(const pc::LineSetting& sent) const override;
    void receive(uint8_t data, bool framingError, const pc::LineSetting& sent) override;

  private:
    void transmit(uint8_t byte) override;
    void setRate(int32_t bitsPerSecond, bool autobaud) override;

    pc::Machine& machine_;
    pc::SerialLine& line_;
    pc::LineSetting setting_;
    bool autobaud_ = false;
    ModemCore core_;
};

}  // namespace modem
