// What the parts of the modem core share: its constants and time helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "modem/core.h"

namespace modem::detail {

inline constexpr Picos kFrameBits = 10;  // 8N1: start bit, eight data bits, stop bit
inline constexpr size_t kLongestCommandLine = 1024;
inline constexpr char kTalkText[] = "RING\r\n";
inline constexpr uint8_t kFloodByte = 'x';
// The modem's transmit buffer: what waits for the line beyond it is lost.
inline constexpr size_t kTransmitBuffer = 16384;
// Command answers held back by an answer delay.
inline constexpr size_t kHeldAnswers = 256;
// What the observations keep: events (wake sequences, go commands, verdicts, command lines)
// and stream bytes per stage; past these only the counts go on.
inline constexpr size_t kKeptEvents = 100'000;
inline constexpr size_t kKeptStreamBytes = 8u << 20;
inline constexpr size_t kKeptCommandText = 8u << 20;

// Records an event in an observation list while it has room.
template <typename List, typename Value>
void keep(List& list, Value&& value) {
    if (list.size() < kKeptEvents) {
        list.push_back(std::forward<Value>(value));
    }
}

constexpr Picos millis(uint32_t ms) {
    return static_cast<Picos>(ms) * pc::kPicosPerMilli;
}

}  // namespace modem::detail
