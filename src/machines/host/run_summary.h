// The run's summary that --summary FILE writes when fwx ends: one JSON object, for the
// records of a station or a log.
//
// Principles of operation:
// - Every run that got as far as opening the file gets a summary, also one that ended before
//   the program started (a setting or a device fwx cannot use, exit 64): then "status" is
//   null and "error" says why in words.
// - The text is always valid JSON in UTF-8, whatever bytes a device name or a message holds:
//   a byte sequence that is not UTF-8 is written as U+FFFD, the replacement character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

struct SummaryStage {
    std::string name;
    uint32_t bytes = 0;           // sent
    uint32_t expected = 0;        // the image's size
    int32_t rate = 0;             // the bit rate of the last byte sent, 0 before any
    double seconds = 0;           // line time from the first byte to the end of the last
    std::optional<uint16_t> crc;  // CRC-16 of what was sent, none before a byte
};

// The device of the chosen port gone during the run (a USB adapter pulled out, a pty whose
// other side closed).
struct SummaryHangUp {
    double seconds = 0;   // line time since the run began, when fwx first saw it
    std::string cause;    // in words, as fwx said it: "hung up (reading: Input/output error)"
    int stage = -1;       // the stage whose stream had last begun, -1 before the first
    uint32_t handed = 0;  // of that stream, the bytes handed to the device before it
};

struct SummaryRecord {
    // What this fwx is and carries.
    std::string version;
    std::string payloadLabel;
    uint16_t modemCodeCrc = 0;
    bool testImage = false;
    // When the run started (UTC, ISO 8601) and how long it took, in wall-clock seconds.
    std::string started;
    double durationSeconds = 0;
    // How it ended: the exit code; with the program, its final status and the text the
    // program shows for it; without, why.
    int exitCode = 0;
    bool programRan = false;
    std::string statusText;
    std::string error;
    // The port the switches chose, its base address and what is wired to it.
    std::string port;
    uint16_t base = 0;
    std::string device;
    // What crossed that port's line.
    SummaryStage stages[2];
    bool modemSeen = false;
    uint8_t country = 0;
    uint8_t platform = 0;
    // Beside what the program sent: the device gone, if it went.
    std::optional<SummaryHangUp> hangUp;
};

// The summary as text: one JSON object, pretty-printed, with a newline at its end.
std::string summaryJson(const SummaryRecord& record);

// A wall-clock time as UTC in ISO 8601, to the millisecond: "2026-11-01T09:30:12.345Z".
// `millisecondsSinceEpoch` counts from 1970-01-01T00:00:00Z.
std::string utcTimestamp(int64_t millisecondsSinceEpoch);

}  // namespace host
