// A PC model for the download protocol's tests: a machine in virtual time with a captured
// console, the UART at COM2 (0x2F8, IRQ 3) and a scripted peer at the far end of its line.
// `run` executes a piece of the program with the link open, as the run driver would, and
// `fromPc` reads back what went over the wire at which rate.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machines/pc/board.h"
#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "machines/pc/scripted_peer.h"
#include "machines/pc/time.h"
#include "support/case_name.h"
#include "support/pc_rig.h"

namespace download_test {

using fwxtest::caseName;

inline constexpr uint16_t kOperatorDivisor = 2;  // 57,600 bit/s, the default rate
inline constexpr pc::Picos kMillisecond = pc::kPicosPerMilli;

// One character the PC sent, with the bit rate it went out at.
struct SentByte {
    uint8_t data;
    int32_t bitRate;
    pc::Picos at;
};

class DownloadRig {
  public:
    explicit DownloadRig(uint16_t operatorDivisor = kOperatorDivisor, bool verbose = true);
    DownloadRig(const DownloadRig&) = delete;
    DownloadRig& operator=(const DownloadRig&) = delete;

    // Runs `piece` on the machine with the program freshly reset, the link open at the
    // operator's rate and the tick timers running; closes the link 3 ticks after it, so that
    // what it queued reaches the peer. Returns what
    // `piece` returned. `startedAt` and `endedAt` frame the piece itself.
    int16_t run(const std::function<int16_t()>& piece);

    pc::ScriptedPeer& peer() { return peer_; }
    pc::Uart8250& uart() { return *port_.uart; }
    pc::Machine& machine() { return rig_.machine(); }
    pc::Picos now() const { return rig_.now(); }
    uint16_t operatorDivisor() const { return operatorDivisor_; }

    // Standard output and the characters written by direct console output.
    const std::string& stdoutBytes() const { return rig_.stdoutBytes(); }
    const std::string& directConsoleBytes() const { return rig_.directConsoleBytes(); }

    // Every character the PC sent, in order.
    std::vector<SentByte> fromPc() const;
    // The data bytes only.
    std::vector<uint8_t> bytesFromPc() const;

    // Writes the configuration script into the machine's working folder.
    void writeScript(const std::string& contents) const { rig_.writeFile("tvk.cfg", contents); }
    // The machine's working folder, where the script is looked up.
    const std::string& folder() const { return rig_.folder(); }

    pc::Picos startedAt() const { return startedAt_; }
    pc::Picos endedAt() const { return endedAt_; }
    // Whole timer ticks from the start of the piece to the tick at or before `at`.
    int64_t ticksSinceStart(pc::Picos at) const;

  private:
    static int entry(int argc, char** argv);

    PcRig rig_;
    pc::Board board_;
    pc::SerialPort& port_;
    pc::ScriptedPeer peer_;
    uint16_t operatorDivisor_;
    bool verbose_;
    const std::function<int16_t()>* piece_ = nullptr;
    int16_t result_ = 0;
    pc::Picos startedAt_ = 0;
    pc::Picos endedAt_ = 0;
};

// The tick number of the last tick at or before `at` (tick 1 is the first after reset).
int64_t tickAtOrBefore(pc::Picos at);

}  // namespace download_test
