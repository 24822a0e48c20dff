#include "machines/qemu/board_relay.h"

#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "machines/pc/time.h"

namespace fwxqemu {
namespace {

// The rate QEMU's pty starts at, before the guest has set a divisor.
constexpr int32_t kStartRate = 9600;
// Start, eight data bits, stop.
constexpr int kBitsPerCharacter = 10;
// Bytes go on the tty up to this much ahead of their character time, so that a fast line
// costs a wake-up every few characters rather than one per character. The far end paces
// what it reads by its own clock.
constexpr auto kEarly = std::chrono::milliseconds(2);
// How often the rate the guest set is looked at while nothing is sent: well within the tick
// the program waits between a rate change and the modem's answer at the new rate.
constexpr auto kRateWatch = std::chrono::milliseconds(5);

BoardRelay::Clock::duration characterTime(int32_t rate) {
    const pc::Picos bit = pc::bitTimeAt(rate > 0 ? rate : 1);
    return std::chrono::nanoseconds(bit * kBitsPerCharacter / pc::kPicosPerNano);
}

}  // namespace

fwx::Result<std::unique_ptr<BoardRelay>> BoardRelay::create(const std::string& ttyPath) {
    host::Result<std::unique_ptr<host::PtyPair>> made = host::PtyPair::create(kStartRate);
    if (!made) {
        return made.failure();
    }
    std::unique_ptr<host::PtyPair> pair = made.take();
    host::UniqueFd watch(
        ::open(pair->slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!watch) {
        return fwx::Failure{pair->slavePath() + ": " + std::strerror(errno), 1, errno};
    }
    return std::unique_ptr<BoardRelay>(new BoardRelay(std::move(pair), std::move(watch), ttyPath));
}

BoardRelay::BoardRelay(std::unique_ptr<host::PtyPair> pair, host::UniqueFd watchFd,
                       std::string ttyPath)
    : pair_(std::move(pair)), watchFd_(std::move(watchFd)), ttyPath_(std::move(ttyPath)) {}

int32_t BoardRelay::guestRate() const {
    termios mode{};
    if (tcgetattr(watchFd_.get(), &mode) != 0) {
        return kStartRate;
    }
    const int32_t rate = host::speedRate(cfgetospeed(&mode));
    return rate > 0 ? rate : kStartRate;
}

void BoardRelay::openTty() {
    if (tty_ || ttyFailed_) {
        return;
    }
    host::Result<std::unique_ptr<host::TtyDevice>> opened =
        host::TtyDevice::open(ttyPath_, guestRate());
    if (!opened) {
        ttyFailed_ = true;
        std::fprintf(stderr, "fwx-qemu: %s\n", opened.failure().message.c_str());
        return;
    }
    tty_ = opened.take();
    tty_->setModemLines(true, true);
}

void BoardRelay::pump(Clock::time_point now) {
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pair_->masterFd(), buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        // The rate is read after the bytes: the guest sets a divisor and writes at once far
        // more often than it writes and then changes the divisor before the relay has looked.
        const int32_t rate = guestRate();
        openTty();
        if (!tty_) {
            continue;  // nothing behind this board: the bytes are lost on the line
        }
        for (ssize_t i = 0; i < n; ++i) {
            toTty_.push_back({buffer[i], rate});
        }
    }
    if (tty_) {
        for (;;) {
            const long n = tty_->readSome(buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            toQemu_.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        }
    }
    // QEMU takes them as the guest's UART has room; the pty holds the rest.
    while (!toQemu_.empty()) {
        const ssize_t written = ::write(pair_->masterFd(), toQemu_.data(), toQemu_.size());
        if (written <= 0) {
            break;
        }
        toQemu_.erase(0, static_cast<size_t>(written));
    }
    // A new rate with nothing left to send at the old one: the tty follows at once, so that
    // what the far end sends next is taken at the rate the guest's UART now receives at.
    if (tty_ && toTty_.empty() && lineFree_ <= now) {
        const int32_t rate = guestRate();
        if (rate != tty_->speed()) {
            tty_->setSpeed(rate);
        }
    }
    while (!toTty_.empty() && tty_ && lineFree_ <= now + kEarly) {
        const Pending next = toTty_.front();
        if (next.rate != tty_->speed()) {
            tty_->setSpeed(next.rate);
        }
        if (!tty_->writeAll(&next.data, 1)) {
            toTty_.clear();
            break;
        }
        toTty_.pop_front();
        // A line that went idle starts again now; one that is busy goes on from where its last
        // character ends, however late this wake-up came.
        const Clock::time_point start = lineFree_ + kEarly < now ? now : lineFree_;
        lineFree_ = start + characterTime(next.rate);
    }
}

BoardRelay::Clock::time_point BoardRelay::nextDue() const {
    if (!toTty_.empty()) {
        return lineFree_;
    }
    // QEMU's rate changes make no event on the pty: they are looked for this often.
    return tty_ ? Clock::now() + kRateWatch : Clock::time_point::max();
}

}  // namespace fwxqemu
