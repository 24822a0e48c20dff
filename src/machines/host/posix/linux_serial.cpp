#include "machines/host/posix/linux_serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machines/host/posix/unique_fd.h"

namespace host {

namespace {

// Retries an ioctl that a signal interrupted.
int serialIoctl(SystemCalls& calls, int fd, unsigned long request, serial_struct* serial) {
    int result;
    do {
        result = calls.ioctl(fd, request, serial);
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace

bool serialFlags(SystemCalls& calls, int fd, int& flags) {
    serial_struct serial{};
    if (serialIoctl(calls, fd, TIOCGSERIAL, &serial) != 0) {
        return false;
    }
    flags = serial.flags;
    return true;
}

bool hasLowLatency(int flags) {
    return (flags & static_cast<int>(ASYNC_LOW_LATENCY)) != 0;
}

int withLowLatency(int flags) {
    return flags | static_cast<int>(ASYNC_LOW_LATENCY);
}

bool setSerialFlags(SystemCalls& calls, int fd, int flags) {
    serial_struct serial{};
    if (serialIoctl(calls, fd, TIOCGSERIAL, &serial) != 0) {
        return false;
    }
    serial.flags = flags;
    return serialIoctl(calls, fd, TIOCSSERIAL, &serial) == 0;
}

void setSerialFlagsForSignal(int fd, int flags) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags = flags;
        ioctl(fd, TIOCSSERIAL, &serial);
    }
}

namespace {

// The device number of this process's controlling terminal, from /proc/self/stat; false when
// it has none or it cannot be read.
bool controllingTerminal(dev_t& device) {
    char text[1024];
    const UniqueFd fd(::open("/proc/self/stat", O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    const ssize_t got = ::read(fd.get(), text, sizeof text - 1);
    if (got <= 0) {
        return false;
    }
    text[got] = '\0';
    // "pid (comm) state ppid pgrp session tty_nr ...": the name may hold anything, so the
    // fields are counted from the last parenthesis.
    const char* fields = std::strrchr(text, ')');
    if (fields == nullptr) {
        return false;
    }
    char state = 0;
    int ppid = 0;
    int pgrp = 0;
    int session = 0;
    unsigned ttyNumber = 0;
    if (std::sscanf(fields + 1, " %c %d %d %d %u", &state, &ppid, &pgrp, &session, &ttyNumber) !=
            5 ||
        ttyNumber == 0) {
        return false;
    }
    device = makedev((ttyNumber >> 8) & 0xFFF, (ttyNumber & 0xFF) | ((ttyNumber >> 12) & 0xFFF00));
    return true;
}

}  // namespace

bool namesControllingTerminal(dev_t device) {
    constexpr unsigned kTtyMajor = 5;      // /dev/tty (5, 0)
    constexpr unsigned kConsoleMajor = 4;  // the virtual consoles; (4, 0) is the current one
    if (device == makedev(kTtyMajor, 0)) {
        return true;
    }
    dev_t own = 0;
    return controllingTerminal(own) &&
           (device == own || (major(own) == kConsoleMajor && minor(own) < 64 &&
                              device == makedev(kConsoleMajor, 0)));
}

}  // namespace host
