// The program's standard output procedures over the machine's standardOutputWrite (the bare
// PC's console, or DOS's handle 1): each is one DOS write, which looks for a break first.
#include <cstdarg>
#include <cstring>

#include "machines/barepc/machine.h"
#include "machines/firmware/format.h"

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
