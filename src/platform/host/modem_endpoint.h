// The simulated modem's core on a line of the PC model, for the standalone modem: the core's
// transport is the line, its timers are the machine's, and its receiver autobauds on the rate
// the host side of the line sends at.
//
// It also measures what the modem sees of each image stream: how busy the line was, and how
// many bytes still came from the tty after an XOFF had been written to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "modem/core.h"
#include "platform/host/line_bridge.h"
#include "platform/pc/line.h"
#include "platform/pc/machine.h"

namespace host {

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

class ModemEndpoint : public pc::LineEndpoint, public modem::Transport {
  public:
    ModemEndpoint(pc::Machine& machine, pc::SerialLine& line, const LineBridge& hostSide,
                  const modem::Settings& settings);

    void start() { core_->start(); }
    // Called whenever the modem sets its line rate (a real tty follows it).
    void onRate(std::function<void(int32_t, bool)> hook) { onRate_ = std::move(hook); }
    const modem::ModemCore& core() const { return *core_; }
    const StreamMeasure& stream(int stage) const { return streams_[stage]; }
    // The most bytes that came from the tty after the modem's XOFF had been written to it and
    // before the XON that followed.
    uint32_t mostAfterXoff() const { return hostSide_.mostReadAfterXoff(); }

    pc::LineSetting receiverSetting(const pc::LineSetting& sent) const override;
    void receive(uint8_t data, bool framingError, const pc::LineSetting& sent) override;

    void transmit(uint8_t byte) override;
    void setRate(int32_t bitsPerSecond, bool autobaud) override;

  private:
    pc::LineSetting settingOf(int32_t rate) const;

    pc::Machine& machine_;
    pc::SerialLine& line_;
    const LineBridge& hostSide_;
    int32_t rate_ = 9600;
    bool autobaud_ = true;
    std::function<void(int32_t, bool)> onRate_;
    std::unique_ptr<modem::ModemCore> core_;
    StreamMeasure streams_[2];
};

}  // namespace host
