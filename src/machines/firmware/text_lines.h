// Reading text files as DOS and its C library give them in text mode, written once for both
// PCs: carriage returns are dropped, a Ctrl-Z ends the file, and a line is read as fgets reads
// it. The bytes come from a source the machine supplies (a host file, a boot module).
#pragma once

#include <cstdint>

namespace firmware {

// The raw bytes of one open file: `next` returns the next byte (0 to 255), or -1 at the end
// of the file or on an error. `ended` is set once a Ctrl-Z has been met.
struct TextSource {
    int (*next)(void* context);
    void* context;
    bool ended;
};

// The next character in text mode, or -1 at the end.
int textNext(TextSource& source);

// Reads a line as fgets does: at most size - 1 characters, up to and including a newline,
// then a NUL. Returns false, with the buffer unchanged, when nothing could be read (the end
// of the file, an error) or when size is below 2.
bool textReadLine(TextSource& source, char* buffer, uint16_t size);

}  // namespace firmware
