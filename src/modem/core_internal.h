// What the parts of the modem core share: its constants and time helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modem/core.h"

namespace modem::detail {

inline constexpr Picos kNever = -1;
inline constexpr Picos kFrameBits = 10;  // 8N1: start bit, eight data bits, stop bit
inline constexpr size_t kLongestCommandLine = 1024;
inline constexpr char kTalkText[] = "RING\r\n";
inline constexpr uint8_t kFloodByte = 'x';

constexpr Picos millis(uint32_t ms) {
    return static_cast<Picos>(ms) * pc::kPicosPerMilli;
}

}  // namespace modem::detail
