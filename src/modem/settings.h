// The simulated modem's settings and injected faults, and the option text that sets them.
//
// One text serves every way the modem is started: the part after "sim:" in FWX_COMn, and the
// arguments of the standalone modem program. Options are separated by commas; each is a bare
// name or name=value. Numbers are decimal or 0x-prefixed hexadecimal.
//
// Options that shape one download stage (the handshake, the erase reports, the stream and the
// verdict) apply to both stages unless a "stage=1" or "stage=2" before them narrows them to
// the loader stage or the modem-code stage; "stage=all" widens them again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "protocol/protocol.h"

namespace modem {

// The status bytes the modem sends about itself.
inline constexpr uint8_t kReportSuccess = 20;
inline constexpr uint8_t kReportErasing = 21;
inline constexpr uint8_t kReportErased = 22;
inline constexpr uint8_t kReportLineChecksum = 24;
inline constexpr uint8_t kReportBadCrc = 25;
inline constexpr uint8_t kReportGapTimeout = 26;

// A status byte value the modem sends, or none at all.
inline constexpr int16_t kNoByte = -1;
// The verdict is the modem's own judgement of the flash it wrote.
inline constexpr int16_t kJudgeVerdict = -2;

// What the modem does in one stage of the download.
struct StageProfile {
    bool ack = true;
    uint8_t ackValue = AckValues[0];
    uint32_t floodBytes = 0;  // junk bytes sent ahead of the ack
    bool echo = true;
    uint8_t echoValue = SyncByte;
    uint32_t echoDelayMs = 150;                     // from the sync byte to its echo
    uint8_t identity[4] = {kCountryAlwaysAccepted,  // country, platform, reserved, spare
                           13, 0, 0};
    uint8_t identityBytes = 4;  // how many of the four identity bytes are sent
    bool eraseReports = true;
    int16_t eraseReport[2] = {kReportErasing, kReportErased};
    int16_t inbandValue = kNoByte;  // sent once inbandAfter stream bytes have arrived
    uint32_t inbandAfter = 0;
    uint32_t inbandDelayMs = 0;  // from that byte to the in-band byte; the stream goes on
    uint32_t xoffHoldAfter = 0;  // 0: never; else XOFF after that many bytes, and no XON
    int16_t verdict = kJudgeVerdict;
};

enum class ScriptMode : uint8_t { Normal, Slow, Silent, Endless };

struct Settings {
    // Paced by the virtual clock rather than the wall clock (the built-in simulator only).
    bool fast = false;
    // Receives everything and never sends a byte.
    bool silence = false;
    StageProfile stage[2];

    uint32_t ackDelayMs = 5;             // last wake byte to the ack
    uint32_t identityDelayMs = 10;       // end of the echo to the identity, at the operator's rate
    uint32_t handshakeGiveUpMs = 12000;  // a handshake left half done returns to waiting
    uint32_t eraseDelayMs = 10;          // go command to the first erase report
    uint32_t eraseTimeMs = 1000;         // first to second erase report
    uint32_t gapTimeoutMs = 2000;        // the longest pause between stream bytes (26 after it)
    uint32_t verifyTimeMs = 300;         // flash written to verdict
    uint32_t restartDelayMs = 500;       // verdict to answering a handshake again
    uint32_t bootDelayMs = 1000;         // modem-code verdict to taking commands
    bool restart = true;

    uint32_t flashRate = 20000;  // bytes per second written from the receive buffer to flash
    uint16_t rxBuffer = 2048;
    uint16_t highWater = 1536;  // XOFF at this fill
    uint16_t lowWater = 512;    // XON once drained to this fill

    double bitErrorRate = 0.0;  // probability that any one data bit flips, both directions
    uint64_t seed = 1;

    ScriptMode script = ScriptMode::Normal;
    uint32_t answerDelayMs = 0;  // 0: echo as received and answer at once
    uint32_t talkForMs = 0;      // endless talker: 0 forever, else stops after this long
    uint32_t talkGapMs = 100;    // endless talker: between its bytes
};

// Parses the option text into `settings`, starting from what `settings` holds. The failure
// names the first option that was not understood (settings then hold the options before it);
// its status is that of a bad setting, 64.
fwx::Status parseOptions(std::string_view text, Settings& settings);

// The options and their grammar, for --help: one line or more for each option.
const std::string& optionHelp();

}  // namespace modem
