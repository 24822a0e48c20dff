// A modem's download mode as far as the handshake and the erase reports go, played by the
// scripted peer: it waits for the ten wake bytes, acknowledges, takes the sync byte at 19,200
// bit/s, echoes at 9,600 bit/s, sends its identity at the operator's rate, takes the go command
// or the refusal and then sends its erase reports. Each step can be changed or left out.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "download_rig.h"

namespace download_test {

struct HandshakeAnswer {
    std::optional<uint8_t> ack;   // none: the modem never acknowledges
    std::optional<uint8_t> echo;  // none: no echo
    // After the sync byte has arrived. The program drops what arrives in its first 1 to 2 tick
    // periods, so a sound echo comes later than that.
    pc::Picos echoDelay = 150 * kMillisecond;
    std::vector<uint8_t> identity;        // country, platform, reserved, spare; may be cut short
    std::vector<uint8_t> bytesBeforeAck;  // noise the program must drop
    // Sent once the go command (three bytes) has arrived, `afterGoDelay` apart.
    std::vector<uint8_t> afterGo;
    pc::Picos afterGoDelay = 20 * kMillisecond;
};

// The answer of a modem that accepts: ack, a good echo, country 0xE2, platform 13.
HandshakeAnswer goodAnswer();

class ModemDouble {
  public:
    explicit ModemDouble(DownloadRig& rig);
    // The answers for the handshakes to come, in order.
    void expect(HandshakeAnswer answer) { answers_.push_back(std::move(answer)); }
    // What the modem took for its go command or refusal, per handshake.
    const std::vector<std::vector<uint8_t>>& closings() const { return closings_; }

  private:
    enum class Step { Wake, Sync, Closing, Done };
    void arrived(uint8_t data);
    void sendAfter(pc::Picos delay, const std::vector<uint8_t>& bytes, uint16_t divisor);

    DownloadRig& rig_;
    std::deque<HandshakeAnswer> answers_;
    Step step_ = Step::Wake;
    uint8_t wakeBytes_ = 0;
    std::vector<std::vector<uint8_t>> closings_;
};

}  // namespace download_test
