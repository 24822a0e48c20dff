// Writes to a terminal or pipe the station shows or logs on.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string>

namespace station {

// Writes all of `text` to `fd`, again after an interruption; stops at an error, since a closed
// terminal or pipe can show nothing more.
inline void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return;
        }
        done += static_cast<size_t>(wrote);
    }
}

}  // namespace station
