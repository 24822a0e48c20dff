/*
 * Writes an answer and flushes it at once, so that a failed write shows while an exit code can
 * still tell of it.
 */
#include "machines/host/answer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

int printAnswer(const std::string& text, Diagnostics& diagnostics) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written) {
        return 0;
    }
    // A short write that left errno at 0 is said as EIO.
    const int error = errno != 0 ? errno : EIO;
    diagnostics.say(std::string("standard output: ") + std::strerror(error));
    return kExitOutputError;
}

int printAnswer(const char* program, const std::string& text) {
    Diagnostics diagnostics(program);
    return printAnswer(text, diagnostics);
}

}  // namespace host
