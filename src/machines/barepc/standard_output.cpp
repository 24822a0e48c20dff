// Standard output of the program on the bare PC. It is always the console here, so it is
// unbuffered (its order with direct console output holds): each write is drawn on the screen
// as teletype output, a newline as CR LF as the C library of a DOS program writes it, and,
// under fwx.debugcon, copied byte for byte to the debug console.
#include <cstdarg>
#include <cstring>

#include "machines/barepc/cpu.h"
#include "machines/barepc/debug_ports.h"
#include "machines/barepc/machine.h"
#include "machines/firmware/format.h"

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

namespace {

constexpr size_t kFormatBuffer = 512;

// One DOS write: a console call, so it looks for a break first.
void writeText(const char* text) {
    barepc::dosCheckBreak(true);
    if (text != nullptr) {
        barepc::standardOutputWrite(text, static_cast<uint32_t>(std::strlen(text)));
    }
}

}  // namespace

void stdoutLine(const char* text) {
    writeText(text);
    // The newline belongs to the same write, as puts makes it: no second look for a break.
    barepc::standardOutputWrite("\n", 1);
}

void stdoutString(const char* text) {
    writeText(text);
}

void stdoutChar(uint8_t character) {
    const char text[2] = {static_cast<char>(character), '\0'};
    barepc::dosCheckBreak(true);
    barepc::standardOutputWrite(text, 1);
}

void stdoutFormat(const char* format, ...) {
    char text[kFormatBuffer];
    va_list args;
    va_start(args, format);
    firmware::formatList(text, sizeof text, format, args);
    va_end(args);
    writeText(text);
}

void dosDirectConsoleOutput(uint8_t character) {
    barepc::screenTeletype(character);
}
