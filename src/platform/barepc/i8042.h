// The keyboard controller's ports and the bits of its status register that the bare PC reads.
#pragma once

#include <cstdint>

#include "platform/pc_hardware.h"

namespace barepc::i8042 {

inline constexpr uint16_t kData = keyboard_controller::kDataPort;
inline constexpr uint16_t kStatus = keyboard_controller::kStatusPort;  // write: a command

inline constexpr uint8_t kOutputBufferFull = keyboard_controller::status::kOutputBufferFull;
inline constexpr uint8_t kInputBufferFull = 0x02;  // the controller has not taken a command yet
inline constexpr uint8_t kPulseReset = 0xFE;       // command: pulse the CPU reset line

// Empties the output buffer.
void drain();
// Restarts the PC through the controller's reset line. Never returns.
[[noreturn]] void resetCpu();

}  // namespace barepc::i8042
