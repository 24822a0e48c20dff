// The gate to DOS: the block in the real-mode start through which the 32-bit image issues
// INT 21h (real_mode_call.S), and the calls made through it. Its layout is the start's too
// (layout.inc).
#pragma once

#include <cstdint>

namespace dospc {

struct DosRegisters {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
    uint16_t si = 0;
    uint16_t di = 0;
    uint16_t ds = 0;
    uint16_t es = 0;
};

struct DosGate {
    uint32_t call;            // linear address of the real-mode call's 32-bit entry
    uint32_t transfer;        // linear address of the transfer buffer, in the start's segment
    uint16_t transferOffset;  // its offset there
    uint16_t segment;         // the start's segment
    uint16_t psp;             // the program segment prefix
    uint16_t transferSize;
    DosRegisters registers;
    uint16_t flags;
    uint16_t reserved;
};
static_assert(sizeof(DosGate) == 36);
static_assert(__builtin_offsetof(DosGate, registers) == 16);
static_assert(__builtin_offsetof(DosGate, flags) == 32);

inline constexpr uint16_t kCarryFlag = 0x0001;

// Takes the gate the start handed over; before any other call here.
void dosGateInstall(DosGate* gate);
DosGate& dosGate();
// The transfer buffer, where the real-mode DOS reads and writes what a call names by DS:DX.
uint8_t* dosTransfer();
// The DOS masks of the 8259 pair as the start found them, read at dosGateInstall.
uint8_t dosMasterMask();
uint8_t dosSlaveMask();

// INT 21h with `registers` (DS and ES as given; the start's segment for the transfer buffer).
// The IRQs the program listens to are masked for the call and unmasked after it, their
// edges held by the 8259 meanwhile; the others go to DOS's and the BIOS's handlers. Returns
// true when DOS returned with the carry flag clear; `registers` holds what it returned.
bool dosCall(DosRegisters& registers);
// Ends the program through DOS (function 4Ch) with `code`; the devices must be put back.
[[noreturn]] void dosTerminate(uint8_t code);

}  // namespace dospc
