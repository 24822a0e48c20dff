// The i386 instructions the bare PC needs: port input and output (bytes, and the words and
// double words of PCI configuration), the interrupt flag, halt.
// Each is an asm statement with a memory clobber, so the compiler neither moves memory
// accesses across it nor keeps a value shared with a handler in a register past it.
#pragma once

#include <cstdint>

namespace barepc {

inline uint8_t inb(uint16_t port) {
    uint8_t value = 0;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

inline void outb(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port) : "memory");
}

inline uint32_t inl(uint16_t port) {
    uint32_t value = 0;
    asm volatile("inl %1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

inline void outw(uint16_t port, uint16_t value) {
    asm volatile("outw %0, %1" : : "a"(value), "Nd"(port) : "memory");
}

inline void outl(uint16_t port, uint32_t value) {
    asm volatile("outl %0, %1" : : "a"(value), "Nd"(port) : "memory");
}

inline void cli() {
    asm volatile("cli" : : : "memory");
}

inline void sti() {
    asm volatile("sti" : : : "memory");
}

// The EFLAGS register.
inline uint32_t flags() {
    uint32_t value = 0;
    asm volatile("pushfl; popl %0" : "=r"(value) : : "memory");
    return value;
}

inline constexpr uint32_t kInterruptFlag = 1u << 9;

// Sets the interrupt flag and halts until the next interrupt: sti delays interrupts by one
// instruction, so none can slip in between the two and leave the CPU halted with it pending.
inline void waitForInterrupt() {
    asm volatile("sti; hlt" : : : "memory");
}

// Halts for good, interrupts off.
[[noreturn]] inline void haltForever() {
    for (;;) {
        asm volatile("cli; hlt" : : : "memory");
    }
}

}  // namespace barepc
