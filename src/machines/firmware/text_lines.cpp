/*
 * Turns raw bytes into text-mode characters in textNext, and textReadLine gathers those into
 * lines.
 */
#include "machines/firmware/text_lines.h"

#include "platform/text_codes.h"

namespace firmware {

namespace {
constexpr int kCtrlZ = 0x1A;
constexpr int kEnd = -1;
}  // namespace

int textNext(TextSource& source) {
    for (;;) {
        if (source.ended) {
            return kEnd;
        }
        const int c = source.next(source.context);
        if (c == kCtrlZ) {
            // Remembered, so bytes after the Ctrl-Z are not read by later calls either.
            source.ended = true;
            return kEnd;
        }
        if (c != control::kCarriageReturn) {
            return c;
        }
    }
}

bool textReadLine(TextSource& source, char* buffer, uint16_t size) {
    if (buffer == nullptr || size < 2) {
        return false;
    }
    // The first character decides whether anything is read; the buffer is written only then.
    int c = textNext(source);
    if (c == kEnd) {
        return false;
    }
    uint16_t length = 0;
    for (;;) {
        buffer[length++] = static_cast<char>(c);
        // Size 2 gives one character and the NUL; the rest of a long line comes with the next
        // call.
        if (c == '\n' || length + 1 >= size) {
            break;
        }
        c = textNext(source);
        // A last line without a newline still counts as read.
        if (c == kEnd) {
            break;
        }
    }
    buffer[length] = '\0';
    return true;
}

}  // namespace firmware
