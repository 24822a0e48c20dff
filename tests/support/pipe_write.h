// Writing a child's standard input from a test: a child that has ended (or never reads) has
// closed its end, and the write then fails with EPIPE instead of ending the test by SIGPIPE.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace fwxtest {

// The result of write(2); on failure errno is that of the write.
inline ssize_t writeToChild(int fd, const void* data, size_t count) {
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &before);
    const ssize_t written = ::write(fd, data, count);
    const int error = errno;
    sigaction(SIGPIPE, &before, nullptr);
    errno = error;
    return written;
}

}  // namespace fwxtest
