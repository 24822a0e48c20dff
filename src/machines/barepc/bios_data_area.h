// The real-mode BIOS's data area at 0x400, which a PC's BIOS leaves filled (the key buffer,
// the cursor, the tick count) and DOS goes on using after the program.
#pragma once

#include <cstdint>

namespace barepc::bios_data {

inline constexpr uint32_t kBase = 0x400;
inline constexpr uint16_t kSize = 0x100;

// Offsets from kBase.
inline constexpr uint32_t kCursorPage0 = 0x50;     // column, then row, from 0
inline constexpr uint32_t kTickCount = 0x6C;       // 32-bit ticks since midnight
inline constexpr uint32_t kMidnight = 0x70;        // set when the count passed midnight
inline constexpr uint32_t kKeyHead = 0x1A;         // the key buffer's ring: read at the head,
inline constexpr uint32_t kKeyTail = 0x1C;         // filled at the tail, between the offsets
inline constexpr uint32_t kKeyBufferStart = 0x80;  // (from kBase) held at 0x80 and 0x82
inline constexpr uint32_t kKeyBufferEnd = 0x82;

// The area's bytes at `offset`, of type T. The address goes through an empty asm so that the
// compiler, which takes any address below 4 KiB for a null pointer's neighbourhood, does not
// judge the access.
template <typename T>
volatile T& at(uint32_t offset) {
    uint32_t address = kBase + offset;
    asm("" : "+r"(address));
    return *reinterpret_cast<volatile T*>(address);
}

}  // namespace barepc::bios_data
