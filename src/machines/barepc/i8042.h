// The keyboard controller's ports and the bits of its status register that the bare PC reads.
#pragma once

#include <cstdint>

#include "platform/pc_hardware.h"

namespace barepc::i8042 {

inline constexpr uint16_t kData = keyboard_controller::kDataPort;
inline constexpr uint16_t kStatus = keyboard_controller::kStatusPort;  // write: a command

inline constexpr uint8_t kOutputBufferFull = keyboard_controller::status::kOutputBufferFull;
inline constexpr uint8_t kInputBufferFull = 0x02;  // the controller has not taken a command yet
inline constexpr uint8_t kAuxiliaryData = keyboard_controller::status::kAuxiliaryData;
inline constexpr uint8_t kPulseReset = 0xFE;  // command: pulse the CPU reset line
// A status port that reads all ones has no controller behind it (a PC with USB keyboards
// only and no legacy emulation).
inline constexpr uint8_t kNoController = 0xFF;

// Every wait on the controller gives up after this many reads of its status, some 0.1 s on
// an ISA bus: a controller that is not there must not hold the PC.
inline constexpr uint32_t kPatience = 100000;

// True when the status port answers as a controller does.
bool present();
// Empties the output buffer (within kPatience).
void drain();
// Restarts the PC: through the controller's reset line, then the chipset's reset register
// (port 0xCF9), then a triple fault. Never returns.
[[noreturn]] void resetCpu();

}  // namespace barepc::i8042
