#pragma once
// For the interrupt test kernels: whether the 8259's timer ticks reach the CPU.
#include <cstdint>

#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"

namespace barepctest {

// Whether a timer tick comes within some 0.3 s of port reads (a tick is 55 ms).
inline bool ticksArrive() {
    const uint32_t before = barepc::bios.tickCount;
    for (uint32_t i = 0; i < 1000000 && barepc::bios.tickCount == before; ++i) {
        static_cast<void>(barepc::inb(0x61));
    }
    return barepc::bios.tickCount != before;
}

}  // namespace barepctest
