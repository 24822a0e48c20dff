#include "machines/pc/standard_output.h"

#include <algorithm>

#include "machines/pc/console.h"
#include "machines/pc/screen.h"

namespace pc {

StandardOutput::StandardOutput(ConsoleBackend& backend, Screen& screen)
    : backend_(backend), screen_(screen) {}

void StandardOutput::write(const uint8_t* bytes, size_t count) {
    if (count == 0) {
        return;
    }
    if (backend_.stdoutIsConsole()) {
        backend_.writeStdout(bytes, count);
        for (size_t i = 0; i < count; ++i) {
            // The C library of a DOS program writes a newline to the console as CR LF; the
            // bytes stay as written, the screen shows the new line.
            if (bytes[i] == '\n') {
                screen_.teletype('\r', false);
            }
            screen_.teletype(bytes[i], false);
        }
        return;
    }
    while (count > 0) {
        const size_t room = kBlock - used_;
        const size_t take = std::min(room, count);
        std::copy(bytes, bytes + take, buffer_ + used_);
        used_ += take;
        bytes += take;
        count -= take;
        if (used_ == kBlock) {
            flush();
        }
    }
}

void StandardOutput::flush() {
    if (used_ > 0) {
        backend_.writeStdout(buffer_, used_);
        used_ = 0;
    }
}

}  // namespace pc
