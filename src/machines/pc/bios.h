// The BIOS of the PC model: its data area (tick count, type-ahead buffer, break mark) and the
// handlers it puts in the vector table at reset. The handlers are code running on the PC: they
// reach the hardware through the platform procedures, so their port accesses are boundaries
// like the program's.
#pragma once

#include <cstdint>

#include "machines/firmware/type_ahead.h"
#include "platform/platform.h"

namespace pc {

class Machine;

// The BIOS keyboard buffer, the same code as the bare PC's.
using TypeAheadBuffer = firmware::TypeAheadBuffer;

struct BiosData {
    uint32_t tickCount = 0;       // timer ticks counted by the timer handler since reset
    TypeAheadBuffer typeAhead;    // keys for DOS's console calls
    bool breakSeen = false;       // Ctrl-Break pressed; DOS runs its break hook at its next check
    uint32_t rebootRequests = 0;  // Ctrl-Alt-Del strokes that reached the keyboard handler
    uint32_t keysDropped = 0;     // strokes lost to a full type-ahead buffer
    uint32_t unexpectedInterrupts = 0;  // IRQs that reached a vector nobody installed
};

// Fills the vector table as the BIOS leaves it: 8 timer, 9 keyboard, 0x1C an empty hook,
// 0x0A to 0x0F a handler that acknowledges and counts the interrupt.
void installBiosVectors(Machine& machine);

// Vector 8: counts the tick, calls vector 0x1C, sends the end of interrupt.
void biosTimerHandler();
// Vector 9: takes the stroke from the keyboard controller into the type-ahead buffer.
void biosKeyboardHandler();
// Vector 0x1C as the BIOS leaves it: returns at once.
void biosUserTickHandler();
// Vectors 0x0A to 0x0F: end of interrupt, counted as unexpected.
void biosUnexpectedIrqHandler();

}  // namespace pc
