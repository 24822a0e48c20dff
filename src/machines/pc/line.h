// The serial line between a UART of the PC model and whatever is wired to it.
//
// Each character carries the bit time and frame it was sent with. A receiver set to the same
// bit time and frame gets the byte intact when the stop bit has been sampled; a receiver set
// to another rate gets what sampling the waveform at its own rate gives: garbage, a framing
// error, or nothing, always the same for the same characters. This is what makes the rate
// switches of the download handshake real.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machines/pc/time.h"

namespace pc {

// How a character is framed: a start bit, 5 to 8 data bits (least significant first), an
// optional parity bit and 1 or 2 stop bits (1.5 for 5 data bits counts as 2 here).
struct FrameFormat {
    uint8_t dataBits = 8;
    enum class Parity : uint8_t { None, Odd, Even, Mark, Space } parity = Parity::None;
    uint8_t stopBits = 1;

    // Bits in one frame, start and stop bits included: 10 for 8N1.
    uint8_t frameBits() const {
        return static_cast<uint8_t>(1 + dataBits + (parity == Parity::None ? 0 : 1) + stopBits);
    }
    bool operator==(const FrameFormat&) const = default;
};

// A receiver's or transmitter's setting: the bit time and the frame.
struct LineSetting {
    Picos bitTime = 0;  // 0: the side does not clock (divisor 0, or nothing there)
    FrameFormat format;
    bool operator==(const LineSetting&) const = default;
};

// One character on the wire, in one direction.
struct LineCharacter {
    uint8_t data = 0;
    LineSetting setting;
    Picos start = 0;  // the leading edge of the start bit
    // The end of the last stop bit.
    Picos end() const { return start + setting.bitTime * setting.format.frameBits(); }
};

// One end of the line: a UART of the PC model, the simulated modem, a host tty.
//
// With each frame the line hands the receiver `sent`: the setting of the character whose
// leading edge began the frame, as its transmitter sent it. A receiver that autobauds
// measures that start bit and samples at `sent`; any other samples at its own setting, and
// a character sent otherwise reaches it as whatever its samples make of the waveform.
class LineEndpoint {
  public:
    virtual ~LineEndpoint() = default;
    // The setting the receiver samples a frame with. Asked at the frame's leading edge.
    virtual LineSetting receiverSetting(const LineSetting& sent) const = 0;
    // A character has been received: called at the time its stop bit is sampled, with the
    // same `sent` as the frame's receiverSetting. `framingError` is set when the stop bit
    // read as a space.
    virtual void receive(uint8_t data, bool framingError, const LineSetting& sent) = 0;
};

// One line of the wire log: every character in both directions, with its time and rate.
struct WireRecord {
    enum class Direction : uint8_t { FromPc, ToPc } direction;
    LineCharacter character;
};

class Machine;

// A point-to-point line: side A is the PC's UART, side B what is wired to it.
class SerialLine {
  public:
    explicit SerialLine(Machine& machine);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    void connect(LineEndpoint* pcSide, LineEndpoint* farSide);

    // A transmitter starts a character now (at the machine's clock) from one side. The far
    // receiver's sampling is scheduled on the machine; the character is logged.
    void transmit(LineEndpoint* from, uint8_t data, const LineSetting& setting);
    // True while a character from the PC side has not yet been sampled by the far receiver.
    bool carryingFromPc() const;
    // The end of the last stop bit of the newest character `from` has put on the line; 0
    // when it has sent none. While it lies ahead, that character is still on its way.
    Picos sendingUntil(const LineEndpoint* from) const;
    // Every character the line has carried so far, both ways, whether or not the log keeps it.
    uint64_t characters() const;

    // Whether the wire log keeps every character from now on, as the tests read it. Off from
    // the start: a whole download is some 330,000 characters, and nothing on the line
    // depends on the log. Switching it off drops what it held.
    void keepWireLog(bool keep);
    // Called with every character as it starts, whether or not the log keeps it (a trace, a
    // monitor of the run); listeners are called in the order they were added.
    void onCharacter(std::function<void(const WireRecord&)> listener);

    const std::vector<WireRecord>& wireLog() const;
    // The log as text, one character a line: time, direction, rate, hex byte.
    std::string wireLogText() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace pc
