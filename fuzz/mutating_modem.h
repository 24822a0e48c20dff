// The simulated modem on a line of the PC model, with what it sends rewritten by a fuzz
// input: each character the modem starts is passed on, replaced, dropped, followed by another
// (noise, XON, XOFF) or the start of a silence, as the next operation of the input says; and
// bytes of the input's own go out at times it names. The modem itself (what it receives, its
// flash, its verdicts) is the real one.
//
// No byte the input makes is 20, the modem's word for success: a modem that claims a success
// it has not judged is beyond what a downloader can tell, so only the modem's own 20 counts.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "fuzz_support.h"
#include "machines/pc/line.h"
#include "machines/pc/machine.h"
#include "modem/core.h"

namespace fuzz {

class MutatingModem : public pc::LineEndpoint, private modem::Transport {
  public:
    // Takes its timed bytes from the front of `input` and its operations from the rest.
    MutatingModem(pc::Machine& machine, pc::SerialLine& line, const modem::Settings& settings,
                  InputBytes& input);

    const modem::ModemCore& core() const { return core_; }

    // Autobauding, it takes each character at the setting it was sent with.
    pc::LineSetting receiverSetting(const pc::LineSetting& sent) const override;
    void receive(uint8_t data, bool framingError, const pc::LineSetting& sent) override;

  private:
    void transmit(uint8_t byte) override;
    void setRate(int32_t bitsPerSecond, bool autobaud) override;

    // Puts `byte` on the line now, at the modem's setting.
    void put(uint8_t byte);
    void sendExtra();

    struct Timed {
        pc::Picos at;
        uint8_t byte;
    };

    pc::Machine& machine_;
    pc::SerialLine& line_;
    InputBytes& input_;
    pc::LineSetting setting_;
    bool autobaud_ = false;
    pc::Picos silentUntil_ = 0;
    std::deque<Timed> extra_;  // bytes to send, in order of time
    pc::EventTimer extraTimer_;
    modem::ModemCore core_;
};

}  // namespace fuzz
