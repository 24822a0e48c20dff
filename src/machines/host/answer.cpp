/*
 * Prints a text and turns a failed write into a message and an exit code.
 */
#include "machines/host/answer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

int printAnswer(const char* program, const std::string& text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // Flushed even after a short write; buffered output may fail only here.
    if (std::fflush(stdout) == 0 && written) {
        return 0;
    }
    const int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(error));
    return kExitOutputError;
}

}  // namespace host
