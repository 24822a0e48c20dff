#include "support/fault_calls.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace fwxtest {

namespace {

const std::vector<NamedError> kErrors = {
    {"EIO", EIO},       {"ENXIO", ENXIO},   {"ENODEV", ENODEV}, {"EAGAIN", EAGAIN},
    {"EINTR", EINTR},   {"EINVAL", EINVAL}, {"ENOTTY", ENOTTY}, {"EPERM", EPERM},
    {"EACCES", EACCES}, {"EBUSY", EBUSY},
};

const std::vector<std::string> kSteps = {"open",  "lock",   "termios-get", "termios-set",
                                         "read",  "write",  "queue",       "drain",
                                         "lines", "serial", "poll"};

const char* ioctlStep(unsigned long request) {
    switch (request) {
        case TIOCOUTQ:
            return "queue";
        case TIOCMGET:
        case TIOCMSET:
        case TIOCMBIS:
        case TIOCMBIC:
            return "lines";
        case TIOCGSERIAL:
        case TIOCSSERIAL:
            return "serial";
        default:
            return "";
    }
}

}  // namespace

fwx::Result<std::vector<Fault>> parseDeviceFaults(const std::string& text) {
    return parseFaults(text, kSteps, kErrors);
}

FaultCalls::FaultCalls(std::vector<Fault> faults, host::SystemCalls& real)
    : book_(std::move(faults), {EIO, ENXIO, ENODEV}), real_(real) {}

bool FaultCalls::fails(const char* step, int fd) {
    if (fd >= 0 && !isDevice(fd)) {
        return false;
    }
    if (const int error = book_.call(step, fd >= 0); error != 0) {
        errno = error;
        return true;
    }
    return false;
}

int FaultCalls::open(const char* path, int flags) {
    if (fails("open", -1)) {
        return -1;
    }
    const int fd = real_.open(path, flags);
    if (fd >= 0) {
        devices_.insert(fd);
    }
    return fd;
}

ssize_t FaultCalls::read(int fd, void* buffer, size_t size) {
    return fails("read", fd) ? -1 : real_.read(fd, buffer, size);
}

ssize_t FaultCalls::write(int fd, const void* bytes, size_t count) {
    return fails("write", fd) ? -1 : real_.write(fd, bytes, count);
}

int FaultCalls::tcgetattr(int fd, termios* mode) {
    return fails("termios-get", fd) ? -1 : real_.tcgetattr(fd, mode);
}

int FaultCalls::tcsetattr(int fd, int when, const termios* mode) {
    return fails("termios-set", fd) ? -1 : real_.tcsetattr(fd, when, mode);
}

int FaultCalls::tcflush(int fd, int queue) {
    return fails("drain", fd) ? -1 : real_.tcflush(fd, queue);
}

int FaultCalls::ioctl(int fd, unsigned long request, void* argument) {
    return fails(ioctlStep(request), fd) ? -1 : real_.ioctl(fd, request, argument);
}

int FaultCalls::flock(int fd, int operation) {
    return fails("lock", fd) ? -1 : real_.flock(fd, operation);
}

int FaultCalls::ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    if (fails("poll", -1)) {
        return -1;
    }
    std::vector<pollfd> passed(fds, fds + count);
    bool anyGone = false;
    for (pollfd& each : passed) {
        if (!isDevice(each.fd)) {
            continue;
        }
        if (book_.goneError() != 0) {
            anyGone = true;
            each.fd = -1;  // left out of the system's wait; ready below
            continue;
        }
        if (book_.failsNext("read", EAGAIN)) {
            each.events = static_cast<short>(each.events & ~POLLIN);
        }
        if (book_.failsNext("write", EAGAIN)) {
            each.events = static_cast<short>(each.events & ~POLLOUT);
        }
    }
    const timespec now{0, 0};
    int ready = real_.ppoll(passed.data(), count, anyGone ? &now : timeout, mask);
    if (ready < 0) {
        return ready;
    }
    for (nfds_t i = 0; i < count; ++i) {
        if (passed[i].fd < 0 && fds[i].fd >= 0 && isDevice(fds[i].fd)) {
            fds[i].revents =
                static_cast<short>(POLLERR | POLLHUP | (fds[i].events & (POLLIN | POLLOUT)));
            ++ready;
        } else {
            fds[i].revents = passed[i].revents;
        }
    }
    return ready;
}

}  // namespace fwxtest
