// The ROM's side of the handshake: it autobauds on the wake sequence, acks at the operator's
// rate, takes the sync byte at 19,200 bit/s and echoes it at 9,600 bit/s, sends its identity at
// the operator's rate and then takes the go command for its stage, or the refusal.
//
// The handshake recognises what arrives and sends its answers; when each answer goes is the
// core's sequence.
#pragma once

#include <cstdint>
#include <vector>

#include "modem/observations.h"
#include "modem/settings.h"
#include "modem/transmitter.h"

namespace modem {

inline constexpr int32_t kSyncRate = 19'200;
inline constexpr int32_t kEchoRate = 9'600;

class Handshake {
  public:
    enum class Go : uint8_t {
        Incomplete,  // more bytes of the command to come
        Refused,     // the refusal, or a command this stage does not take
        Loader,
        ModemCode,
    };

    Handshake(Transmitter& transmitter, Observations& seen);

    // Forgets a wake sequence partly seen.
    void restart() { wakeMatched_ = 0; }
    // A character that may belong to the wake sequence, at `rate`; true when it completes one,
    // taken at wakeRate().
    bool wake(uint8_t byte, int32_t rate);
    int32_t wakeRate() const { return wakeRate_; }

    // The ack, after any junk the profile floods ahead of it.
    void ack(const StageProfile& profile);
    // The receiver at the sync rate.
    void listenForSync();
    // A character while the sync byte is expected; true when it is the sync byte, cleanly taken.
    bool sync(uint8_t byte, bool framingError, int32_t rate);
    // The echo of the sync byte, at the echo rate.
    void echo(const StageProfile& profile);
    // The identity at the operator's rate; a go command is expected after it.
    void identity(const StageProfile& profile, int32_t operatorRate);
    // A byte of the go command, while `stage` (0 or 1) runs.
    Go go(uint8_t byte, int stage);

  private:
    Transmitter& transmitter_;
    Observations& seen_;
    uint8_t wakeMatched_ = 0;
    int32_t wakeRate_ = 0;
    std::vector<uint8_t> goBytes_;
};

}  // namespace modem
