/*
 * Turns the results of non-blocking system calls into plain outcomes: bytes moved, nothing
 * possible just now, or the end of the channel with an errno. Reads, writes and waits that a
 * signal interrupts are repeated here, so callers need not handle EINTR.
 */
#include "machines/host/posix/fd_channel.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

Transfer FdChannel::readSome(uint8_t* buffer, size_t size) {
    for (;;) {
        const ssize_t got = calls_.read(fd_, buffer, size);
        if (got > 0) {
            return Transfer{static_cast<size_t>(got), false, 0};
        }
        if (got == 0) {
            return Transfer{0, true, 0};  // hung up
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN) {
            // No data yet is not an end: the count is zero and the end flag stays clear.
            return Transfer{};
        }
        return Transfer{0, true, errno};
    }
}

Transfer FdChannel::writeSome(const uint8_t* bytes, size_t count) {
    for (;;) {
        const ssize_t put = calls_.write(fd_, bytes, count);
        if (put > 0) {
            return Transfer{static_cast<size_t>(put), false, 0};
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0 && errno == EAGAIN) {
            return Transfer{};
        }
        // A write that returns 0 sets no errno, so the end is reported with error 0 instead of a
        // stale value.
        return Transfer{0, true, put < 0 ? errno : 0};
    }
}

bool FdChannel::waitWritable(int32_t millis) {
    pollfd wait{fd_, POLLOUT, 0};
    for (;;) {
        const timespec timeout{millis / 1000, (millis % 1000) * 1'000'000L};
        // A negative time waits without limit; 1500 becomes 1 s and 500,000,000 ns.
        const int ready = calls_.ppoll(&wait, 1, millis < 0 ? nullptr : &timeout, nullptr);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0;
    }
}

size_t FdChannel::waitingToRead() const {
    int waiting = 0;
    // A failed query counts as nothing waiting.
    return calls_.ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0 ? static_cast<size_t>(waiting)
                                                                     : 0;
}

}  // namespace host
