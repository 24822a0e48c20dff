// The entry point of a test kernel: the program writes out what the machine's notices left on
// the screen's last two rows before it started, one row a line, blanks at the end dropped.
#include <cstdint>

#include "platform/platform.h"
#include "runcontrol/rundriver.h"

int fwxMain(int /*argc*/, char** /*argv*/) {
    const auto* cells = reinterpret_cast<const volatile uint16_t*>(0xB8000);
    for (uint32_t row = 23; row < 25; ++row) {
        char text[81];
        uint32_t length = 0;
        for (uint32_t column = 0; column < 80; ++column) {
            text[column] = static_cast<char>(cells[row * 80 + column] & 0xFF);
            if (text[column] != ' ' && text[column] != '\0') {
                length = column + 1;
            }
        }
        text[length] = '\0';
        stdoutLine(text);
    }
    return 0;
}
