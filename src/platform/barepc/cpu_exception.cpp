// A CPU exception ends the run: a line on the screen (and on the debug console under
// fwx.debugcon) naming the exception, the instruction's address and the error code, then exit
// code 70. An exception while reporting one halts the machine rather than fault again.
#include "platform/barepc/cpu.h"
#include "platform/barepc/interrupt_frame.h"
#include "platform/barepc/machine.h"
#include "platform/firmware/format.h"

namespace barepc {

namespace {

constexpr uint8_t kExceptionExitCode = 70;
constexpr uint8_t kAlarmAttribute = 0x4F;  // white on red

// Indexed by vector number, so the order is fixed: entry 13 is general protection, entry 14 page
// fault. The reserved entries hold later names in place; a row left out would shift every name
// after it and leave a null pointer at the end.
constexpr const char* kNames[kCpuExceptions] = {"divide error",
                                                "debug",
                                                "non-maskable interrupt",
                                                "breakpoint",
                                                "overflow",
                                                "bound range exceeded",
                                                "invalid opcode",
                                                "device not available",
                                                "double fault",
                                                "coprocessor segment overrun",
                                                "invalid TSS",
                                                "segment not present",
                                                "stack fault",
                                                "general protection",
                                                "page fault",
                                                "reserved",
                                                "x87 floating-point error",
                                                "alignment check",
                                                "machine check",
                                                "SIMD floating-point error",
                                                "virtualization",
                                                "control protection",
                                                "reserved",
                                                "reserved",
                                                "reserved",
                                                "reserved",
                                                "reserved",
                                                "reserved",
                                                "hypervisor injection",
                                                "VMM communication",
                                                "security",
                                                "reserved"};

// Set by the first exception and never cleared, since the run does not continue after one.
bool reporting = false;

}  // namespace

// Does not return: it either halts here or goes on to machineEnd, which halts or resets the PC.
void cpuException(const InterruptFrame& frame) {
    if (reporting) {
        haltForever();
    }
    // Set before any formatting or output, so that a fault in those steps or in machineEnd comes
    // back to the halt above.
    reporting = true;
    // The longest line, vector 9 with two eight-digit numbers, takes 88 characters and the
    // terminator.
    char text[96];
    // The mask keeps the index inside the table and works only while kCpuExceptions is a power of
    // two: with 32 entries, 14 & 31 stays 14.
    const size_t length = firmware::formatText(
        text, sizeof text, "\nfwx-pc: CPU exception %lu (%s) at %08lX, error code %lX\n",
        static_cast<unsigned long>(frame.vector), kNames[frame.vector & (kCpuExceptions - 1)],
        static_cast<unsigned long>(frame.eip), static_cast<unsigned long>(frame.errorCode));
    screenSetAttribute(kAlarmAttribute);
    // A length of 96 or more would mean the text was cut, so 95 bytes are written then, without
    // the terminator.
    standardOutputWrite(text,
                        static_cast<uint32_t>(length < sizeof text ? length : sizeof text - 1));
    machineEnd(kExceptionExitCode);
}

}  // namespace barepc
