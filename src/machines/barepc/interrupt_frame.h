// What the stubs in interrupt_stubs.S leave on the stack for interruptDispatch: the general
// registers in pushal order, the vector, the error code (0 where the CPU pushes none), and the
// CPU's own return frame.
#pragma once

#include <cstdint>

namespace barepc {

struct InterruptFrame {
    uint32_t edi, esi, ebp, espAtPush, ebx, edx, ecx, eax;
    uint32_t vector;
    uint32_t errorCode;
    uint32_t eip, cs, eflags;
};

inline constexpr uint32_t kCpuExceptions = 32;

// Reports a CPU exception on the screen and the debug console and ends the machine with exit
// code 70. Never returns.
[[noreturn]] void cpuException(const InterruptFrame& frame);

}  // namespace barepc
