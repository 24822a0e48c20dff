// Where the bare PC's standard output goes. It is always the console here, so it is
// unbuffered (its order with direct console output holds): each write is drawn on the screen
// as teletype output, a newline as CR LF as the C library of a DOS program writes it, and,
// under fwx.debugcon, copied byte for byte to the debug console.
#include "machines/barepc/cpu.h"
#include "machines/barepc/debug_ports.h"
#include "machines/barepc/machine.h"

namespace barepc {

bool debugConsole = false;

void debugConsoleWrite(uint8_t byte) {
    if (debugConsole) {
        outb(kDebugConsolePort, byte);
    }
}

void standardOutputWrite(const char* text, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        debugConsoleWrite(byte);
        if (byte == '\n') {
            screenTeletype('\r');
        }
        screenTeletype(byte);
    }
}

}  // namespace barepc
