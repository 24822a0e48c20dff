// Bytes from the modem that carry a number: status reports, verdicts, identity fields.
#pragma once

#include <cstdint>

// The byte as a signed 16-bit number: 0x80 and above become negative, as the modem's status
// bytes are stored in RunStatus.
inline int16_t signExtendByte(uint8_t byte) {
    return static_cast<int16_t>(static_cast<int8_t>(byte));
}
