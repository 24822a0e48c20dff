#include "machines/host/posix/tty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/posix/lock_holder.h"
#include "machines/host/posix/host_signals.h"
#include "machines/host/posix/linux_serial.h"
#include "machines/host/posix/port_list.h"
#include "machines/host/shown_text.h"

namespace host {

namespace {

struct RateEntry {
    int32_t rate;
    speed_t speed;
};

constexpr RateEntry kRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Retries a call that a signal interrupted.
template <typename Call>
int retrying(Call call) {
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// True when the character device `device` is the terminal fwx runs on: /dev/tty, the
// controlling terminal by any of its names, or what standard input, output or error is.
bool isOwnTerminal(dev_t device) {
    if (namesControllingTerminal(device)) {
        return true;
    }
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device) {
            return true;
        }
    }
    return false;
}

}  // namespace

speed_t speedConstant(int32_t bitRate) {
    for (const RateEntry& entry : kRates) {
        if (entry.rate == bitRate) {
            return entry.speed;
        }
    }
    return B0;
}

int32_t speedRate(speed_t speed) {
    for (const RateEntry& entry : kRates) {
        if (entry.speed == speed) {
            return entry.rate;
        }
    }
    return 0;
}

bool makeRaw(int fd, int32_t bitRate, SystemCalls& calls) {
    termios mode{};
    if (retrying([&] { return calls.tcgetattr(fd, &mode); }) != 0) {
        return false;
    }
    cfmakeraw(&mode);
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    mode.c_cflag |= CS8 | CREAD | CLOCAL;
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    if (bitRate != 0) {
        const speed_t speed = speedConstant(bitRate);
        if (speed == B0) {
            return false;
        }
        cfsetispeed(&mode, speed);
        cfsetospeed(&mode, speed);
    }
    return retrying([&] { return calls.tcsetattr(fd, TCSANOW, &mode); }) == 0;
}

TtyDevice::TtyDevice(UniqueFd fd, std::string path, SystemCalls& calls)
    : fd_(std::move(fd)), calls_(calls), path_(std::move(path)) {}

Result<std::unique_ptr<TtyDevice>> TtyDevice::open(const std::string& path, int32_t bitRate,
                                                   SystemCalls& calls) {
    UniqueFd held(retrying(
        [&] { return calls.open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }));
    if (!held) {
        const int cause = errno;
        return Failure{
            shown(path) + ": cannot open: " + std::strerror(cause) +
                (cause == EACCES || cause == EPERM ? permissionHint(path) : std::string()),
            kExitBadHostSetting, cause};
    }
    const int fd = held.get();
    if (!isatty(fd)) {
        return badSetting(shown(path) + ": not a terminal device");
    }
    // Checked before anything is set on the device: the terminal fwx runs on must keep its
    // modes, and the wake sequence must not land on the operator's screen.
    struct stat info {};
    if (fstat(fd, &info) == 0 && isOwnTerminal(info.st_rdev)) {
        return badSetting(shown(path) + ": is the terminal fwx runs on, not a modem port");
    }
    if (retrying([&] { return calls.flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        const int cause = errno;
        if (cause == EWOULDBLOCK) {
            const std::string holder = fwx::describeLockHolder(fd);
            return badSetting(shown(path) + ": in use" +
                              (holder.empty() ? std::string() : " by " + holder) +
                              ", device locked");
        }
        return badSetting(shown(path) + ": cannot lock: " + std::strerror(cause));
    }
    std::unique_ptr<TtyDevice> device(new TtyDevice(std::move(held), path, calls));
    if (retrying([&] { return calls.tcgetattr(fd, &device->saved_); }) == 0) {
        device->savedValid_ = true;
        rememberPortSettings(fd, device->saved_);
    }
    if (!makeRaw(fd, bitRate, calls)) {
        return badSetting(shown(path) + ": cannot set the line to raw 8N1 at " +
                          std::to_string(bitRate) + " bit/s: " + std::strerror(errno));
    }
    device->speed_ = bitRate;
    if (int flags = 0; serialFlags(calls, fd, flags)) {
        device->savedSerialFlags_ = flags;
        if (!hasLowLatency(flags)) {
            rememberPortSerialFlags(fd, flags);
            device->lowLatencySet_ = setSerialFlags(calls, fd, withLowLatency(flags));
        }
    }
    return device;
}

TtyDevice::~TtyDevice() {
    const int fd = fd_.get();
    forgetPortForSignals(fd);
    if (lowLatencySet_) {
        setSerialFlags(calls_, fd, savedSerialFlags_);
    }
    if (savedValid_) {
        // What was written must leave before the settings change under it.
        finishOutput();
        saved_.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
        retrying([&] { return calls_.tcsetattr(fd, TCSANOW, &saved_); });
    }
    calls_.flock(fd, LOCK_UN);
}

bool TtyDevice::setSpeed(int32_t bitRate) {
    if (bitRate == speed_) {
        return true;
    }
    if (speedConstant(bitRate) == B0) {
        return false;
    }
    waitForOutput();
    return setSpeedNow(bitRate);
}

bool TtyDevice::setSpeedNow(int32_t bitRate) {
    if (bitRate == speed_) {
        return true;
    }
    const speed_t speed = speedConstant(bitRate);
    if (speed == B0) {
        errno = EINVAL;
        return false;
    }
    termios mode{};
    if (retrying([&] { return calls_.tcgetattr(fd_.get(), &mode); }) != 0) {
        return false;
    }
    cfsetispeed(&mode, speed);
    cfsetospeed(&mode, speed);
    if (retrying([&] { return calls_.tcsetattr(fd_.get(), TCSANOW, &mode); }) != 0) {
        return false;
    }
    speed_ = bitRate;
    return true;
}

size_t TtyDevice::queuedOutput() const {
    int queued = 0;
    if (retrying([&] { return calls_.ioctl(fd_.get(), TIOCOUTQ, &queued); }) != 0 || queued < 0) {
        return 0;
    }
    return static_cast<size_t>(queued);
}

size_t TtyDevice::waitForOutput() const {
    // Ten bits a byte at the speed in force, and half a second for a slow driver or adapter.
    const int32_t rate = speed_ > 0 ? speed_ : 9600;
    const auto queued = static_cast<int64_t>(queuedOutput());
    return queued == 0 ? 0 : waitForOutput(static_cast<int32_t>(500 + queued * 10'000 / rate));
}

size_t TtyDevice::waitForOutput(int32_t millis) const {
    size_t queued = queuedOutput();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (queued > 0 && std::chrono::steady_clock::now() < limit) {
        usleep(1000);
        queued = queuedOutput();
    }
    return queued;
}

size_t TtyDevice::finishOutput() {
    const size_t stuck = waitForOutput();
    if (stuck > 0) {
        // Nothing takes them (flow control held, a cable pulled): closing would wait for them
        // for as long as the driver allows, so they are dropped now.
        retrying([&] { return calls_.tcflush(fd_.get(), TCOFLUSH); });
    }
    return stuck;
}

bool TtyDevice::setModemLines(bool dtr, bool rts) {
    int lines = 0;
    if (retrying([&] { return calls_.ioctl(fd_.get(), TIOCMGET, &lines); }) != 0) {
        // A pty has no modem-control lines.
        return errno == ENOTTY || errno == EINVAL;
    }
    lines = dtr ? (lines | TIOCM_DTR) : (lines & ~TIOCM_DTR);
    lines = rts ? (lines | TIOCM_RTS) : (lines & ~TIOCM_RTS);
    if (retrying([&] { return calls_.ioctl(fd_.get(), TIOCMSET, &lines); }) != 0) {
        return errno == ENOTTY || errno == EINVAL;
    }
    return true;
}

bool TtyDevice::modemInputs(ModemInputs& in) const {
    int lines = 0;
    if (retrying([&] { return calls_.ioctl(fd_.get(), TIOCMGET, &lines); }) != 0) {
        return false;
    }
    in.cts = (lines & TIOCM_CTS) != 0;
    in.dsr = (lines & TIOCM_DSR) != 0;
    in.ri = (lines & TIOCM_RI) != 0;
    in.dcd = (lines & TIOCM_CD) != 0;
    return true;
}

long TtyDevice::readSome(uint8_t* buffer, size_t size) {
    for (;;) {
        const ssize_t got = calls_.read(fd_.get(), buffer, size);
        if (got > 0) {
            return static_cast<long>(got);
        }
        if (got == 0) {
            return -1;  // hung up
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN ? 0 : -1;
    }
}

bool TtyDevice::writeAll(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t put = calls_.write(fd_.get(), bytes, count);
        if (put > 0) {
            bytes += put;
            count -= static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0 && errno == EAGAIN) {
            // A queue that stays full for a second has nobody reading it: the byte is lost
            // as it would be on a line with nothing at the far end.
            pollfd wait{fd_.get(), POLLOUT, 0};
            const timespec second{1, 0};
            if (retrying([&] { return calls_.ppoll(&wait, 1, &second, nullptr); }) <= 0) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace host
