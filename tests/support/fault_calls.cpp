#include "support/fault_calls.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace fwxtest {

namespace {

constexpr struct {
    const char* name;
    int error;
} kErrors[] = {
    {"EIO", EIO},       {"ENXIO", ENXIO},   {"ENODEV", ENODEV}, {"EAGAIN", EAGAIN},
    {"EINTR", EINTR},   {"EINVAL", EINVAL}, {"ENOTTY", ENOTTY}, {"EPERM", EPERM},
    {"EACCES", EACCES}, {"EBUSY", EBUSY},
};

constexpr const char* kSteps[] = {"open",  "lock",  "termios-get", "termios-set", "read", "write",
                                  "queue", "drain", "lines",       "serial",      "poll"};

bool known(const std::string& step) {
    for (const char* name : kSteps) {
        if (step == name) {
            return true;
        }
    }
    return false;
}

// Reads the digits at `at` of `text` into `value`; false when there are none.
bool number(const std::string& text, size_t& at, uint32_t& value) {
    const size_t start = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<uint32_t>(text[at++] - '0');
    }
    return at > start;
}

bool takesDeviceAway(const Fault& fault) {
    return fault.times == UINT32_MAX &&
           (fault.error == EIO || fault.error == ENXIO || fault.error == ENODEV);
}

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

fwx::Result<std::vector<Fault>> parseFaults(const std::string& text) {
    std::vector<Fault> faults;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = item.find(':');
        Fault fault;
        fault.step = item.substr(0, colon);
        if (colon == std::string::npos || !known(fault.step)) {
            return fwx::Failure{"not a fault: " + item};
        }
        size_t at = colon + 1;
        const size_t nameEnd = item.find_first_of("@x", at);
        const std::string name = item.substr(at, nameEnd - at);
        for (const auto& entry : kErrors) {
            fault.error = name == entry.name ? entry.error : fault.error;
        }
        if (fault.error == 0) {
            return fwx::Failure{"not an error this device gives: " + item};
        }
        at = nameEnd == std::string::npos ? item.size() : nameEnd;
        while (at < item.size()) {
            const char mark = item[at++];
            uint32_t value = 0;
            if ((mark != '@' && mark != 'x') || !number(item, at, value)) {
                return fwx::Failure{"not a fault: " + item};
            }
            (mark == '@' ? fault.after : fault.times) = value;
        }
        faults.push_back(fault);
    }
    return faults;
}

FaultCalls::FaultCalls(std::vector<Fault> faults, host::SystemCalls& real) : real_(real) {
    for (Fault& fault : faults) {
        faults_.push_back(Armed{std::move(fault)});
    }
}

bool FaultCalls::fails(const char* step, int fd) {
    if (fd >= 0 && !isDevice(fd)) {
        return false;
    }
    if (fd >= 0 && goneError_ != 0) {
        errno = goneError_;
        return true;
    }
    bool failing = false;
    for (Armed& armed : faults_) {
        if (armed.fault.step != step) {
            continue;
        }
        ++armed.calls;
        if (!failing && armed.calls > armed.fault.after && armed.failed < armed.fault.times) {
            ++armed.failed;
            failing = true;
            errno = armed.fault.error;
            if (takesDeviceAway(armed.fault)) {
                goneError_ = armed.fault.error;
            }
        }
    }
    return failing;
}

bool FaultCalls::stalled(const char* step) const {
    for (const Armed& armed : faults_) {
        if (armed.fault.step == step && armed.fault.error == EAGAIN &&
            armed.calls >= armed.fault.after && armed.failed < armed.fault.times) {
            return true;
        }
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
        if (goneError_ != 0) {
            anyGone = true;
            each.fd = -1;  // left out of the system's wait; ready below
            continue;
        }
        if (stalled("read")) {
            each.events = static_cast<short>(each.events & ~POLLIN);
        }
        if (stalled("write")) {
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
