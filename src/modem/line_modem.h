// The simulated modem on a serial line of the PC model, driven by the machine's scheduler in
// virtual or real time alike. The built-in simulator is the far end of a UART's line; the
// standalone modem is one end of a line whose other end is a host tty.
//
// Its transport is the line. Autobauding, its receiver takes each character at the setting
// it was sent with, as a start-bit measurement does. Asked to, it measures what it sees of
// each image stream: how busy the line was.
#pragma once

#include <cstdint>
#include <functional>

#include "machines/pc/line.h"
#include "machines/pc/machine.h"
#include "modem/core.h"

namespace modem {

// What the modem measured of one stage's image stream.
struct StreamMeasure {
    uint32_t bytes = 0;
    pc::Picos first = 0;  // stop bit of the first byte
    pc::Picos last = 0;   // stop bit of the last byte
    pc::Picos frameTime = 0;
    // The share of the time from the first byte to the last in which the line carried a
    // character, 0 to 1.
    double busy() const;
};

class LineModem : public pc::LineEndpoint, private Transport {
  public:
    // The modem is powered on at once and waits for the wake sequence. Wire it to the line
    // (SerialLine::connect, or Board::wire) before the program runs.
    LineModem(pc::Machine& machine, pc::SerialLine& line, const Settings& settings, Payload loader,
              Payload modemCode);

    ModemCore& core() { return core_; }
    const ModemCore& core() const { return core_; }
    // `hook` gets the modem's line rate and whether it autobauds, at once and whenever the
    // modem sets them (a real tty follows the rate).
    void onRate(std::function<void(int32_t, bool)> hook);
    // Measures each image stream from now on (the standalone modem's report); off at first,
    // so that a download in virtual time pays nothing for it.
    void measureStreams() { measuring_ = true; }
    // What the modem saw of the image stream of stage 0 (the loader) or 1 (the modem code).
    const StreamMeasure& stream(int stage) const { return streams_[stage == 0 ? 0 : 1]; }

    // Autobauding, it takes each character at the setting it was sent with.
    pc::LineSetting receiverSetting(const pc::LineSetting& sent) const override;
    void receive(uint8_t data, bool framingError, const pc::LineSetting& sent) override;

  private:
    void transmit(uint8_t byte) override;
    void setRate(int32_t bitsPerSecond, bool autobaud) override;
    void measure(const pc::LineSetting& setting);

    pc::Machine& machine_;
    pc::SerialLine& line_;
    pc::LineSetting setting_;
    int32_t rate_ = 0;
    bool autobaud_ = false;
    std::function<void(int32_t, bool)> onRate_;
    bool measuring_ = false;
    StreamMeasure streams_[2];
    ModemCore core_;
};

}  // namespace modem
