// What the modem received and did, for tests and for the standalone tool's summary, and how
// much of it is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace modem {

struct Observations {
    std::vector<int32_t> wakeRates;                // the rate of each wake sequence recognised
    std::vector<int32_t> syncRates;                // the rate each sync byte was taken at
    std::vector<std::vector<uint8_t>> goCommands;  // each go command or refusal byte
    std::vector<uint8_t> streams[2];               // the bytes that arrived in each stage's stream
    uint64_t streamBytes[2] = {0, 0};              // how many arrived, kept or not
    std::vector<bool> flashMatched[2];             // per verdict judged: the flash held the payload
    std::vector<std::string> commandLines;         // command lines after the download, without CR
    // When each verdict was sent, each wake sequence was complete and each command line had
    // come (the machine's clock, in picoseconds): the program's pauses between them.
    std::vector<int64_t> verdictsAt;
    std::vector<int64_t> wakesAt;
    std::vector<int64_t> commandLinesAt;
    uint64_t bytesReceived = 0;   // every character that arrived, in any state
    uint32_t bitErrors = 0;       // bits flipped on the line, both directions
    uint32_t bufferOverruns = 0;  // stream bytes lost to a full receive buffer
    uint32_t xoffsSent = 0;
    uint32_t xonsSent = 0;
    uint32_t transmitOverruns = 0;  // bytes lost to a full transmit buffer
    uint32_t answersDropped = 0;    // command answers lost to a full queue of held answers
};

// The events the observations keep (wake sequences, go commands, verdicts, command lines);
// past this only the counts go on.
inline constexpr size_t kKeptEvents = 100'000;

// Records an event in an observation list while it has room.
template <typename List, typename Value>
void keep(List& list, Value&& value) {
    if (list.size() < kKeptEvents) {
        list.push_back(std::forward<Value>(value));
    }
}

}  // namespace modem
