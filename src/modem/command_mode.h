// After the modem code: the modem takes command lines as a modem with echo does. It autobauds
// on every character, echoes it and answers each line with OK, or as the settings' script mode
// says: after a delay, not at all, or with an endless talker that rings on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "machines/pc/machine.h"
#include "modem/clock.h"
#include "modem/observations.h"
#include "modem/settings.h"
#include "modem/transmitter.h"

namespace modem {

class CommandMode {
  public:
    CommandMode(pc::Machine& machine, const Settings& settings, Transmitter& transmitter,
                Observations& seen);

    // The modem code has booted: no line begun, the talker not started.
    void begin();
    // The modem code hands over to the boot loader: lines, answers and the talker are dropped.
    void end();
    // A character has arrived at `rate`; the line follows it when nothing is being sent.
    void follow(int32_t rate);
    void receive(uint8_t byte);

  private:
    void answerTimer();
    void talkTimer();
    Picos now() const { return machine_.now(); }

    pc::Machine& machine_;
    const Settings& settings_;
    Transmitter& transmitter_;
    Observations& seen_;

    bool running_ = false;
    std::string line_;
    std::deque<std::pair<Picos, std::string>> answers_;
    Picos talkUntil_ = 0;
    uint32_t talkIndex_ = 0;
    size_t commandTextKept_ = 0;

    pc::EventTimer answerTimer_;
    pc::EventTimer talkTimer_;
};

}  // namespace modem
