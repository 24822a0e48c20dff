// The keyboard controller's ports and the bits of its status register that the bare PC reads.
#pragma once

#include <cstdint>

namespace barepc::i8042 {

inline constexpr uint16_t kData = 0x60;
inline constexpr uint16_t kStatus = 0x64;  // read: status; write: a controller command

inline constexpr uint8_t kOutputBufferFull = 0x01;  // a byte waits at kData
inline constexpr uint8_t kInputBufferFull = 0x02;   // the controller has not taken a command yet
inline constexpr uint8_t kPulseReset = 0xFE;        // command: pulse the CPU reset line

// Empties the output buffer.
void drain();
// Restarts the PC through the controller's reset line. Never returns.
[[noreturn]] void resetCpu();

}  // namespace barepc::i8042
