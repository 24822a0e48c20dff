// The modem's transmitter: what it sends goes out one character at a time, each taking ten bit
// times at the modem's own line rate, through the transport, so that the transport only ever
// starts a character now. Rate changes happen only while the transmitter is idle.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "machines/pc/machine.h"
#include "modem/clock.h"
#include "modem/line_noise.h"
#include "modem/observations.h"
#include "modem/settings.h"

namespace modem {

// What carries the modem's characters. Implementations: the PC model's line, a host tty.
class Transport {
  public:
    virtual ~Transport() = default;
    // Starts one character on the line now, at the rate last set.
    virtual void transmit(uint8_t byte) = 0;
    // Sets the line rate of both directions. It may come while the last character sent is in
    // its stop bit: that character keeps the rate it started with. With `autobaud` the receiver
    // takes each character at the rate it was sent at, as a start-bit measurement does, and reports
    // that rate.
    virtual void setRate(int32_t bitsPerSecond, bool autobaud) = 0;
};

class Transmitter {
  public:
    // `lastStarted` is told, each time the last character waiting has started, when the line
    // falls idle after it. A silent modem sends nothing at all.
    Transmitter(pc::Machine& machine, const Settings& settings, Transport& transport,
                LineNoise& noise, Observations& seen, std::function<void(Picos)> lastStarted);

    void send(uint8_t byte);
    void send(const std::string& bytes);
    // Sends `count` junk bytes after what is queued, without holding them in the queue.
    void flood(uint32_t count);

    // Whether characters wait for the line.
    bool pending() const { return floodLeft_ > 0 || !queue_.empty(); }
    // When the character on the line ends (in the past once it has).
    Picos busyUntil() const { return busyUntil_; }
    // When the line falls idle after everything now waiting.
    Picos idleAt() const;

    void setRate(int32_t rate, bool autobaud);
    int32_t rate() const { return rate_; }
    Picos bitTime() const { return pc::bitTimeAt(rate_); }

  private:
    void startNextCharacter();
    Picos now() const { return machine_.now(); }

    pc::Machine& machine_;
    const bool silence_;
    Transport& transport_;
    LineNoise& noise_;
    Observations& seen_;
    std::function<void(Picos)> lastStarted_;

    int32_t rate_ = 0;
    std::deque<uint8_t> queue_;
    uint32_t floodLeft_ = 0;   // junk bytes still to send
    uint32_t floodAfter_ = 0;  // queued bytes that go before them
    Picos busyUntil_ = 0;
    pc::EventTimer timer_;
};

}  // namespace modem
