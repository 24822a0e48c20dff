#include "machines/qemu/board_relay.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "machines/pc/time.h"

namespace fwxqemu {
namespace {

// The rate a board runs at before the guest has set a divisor.
constexpr int32_t kStartRate = 9600;
// Start, eight data bits, stop.
constexpr int kBitsPerCharacter = 10;
// A character goes on the tty this many character times before the line is free, so that a
// wake-up a little late leaves the line busy.
constexpr int kLeadCharacters = 2;
// How often the relay looks whether QEMU has taken what the far end sent: there is no event
// for it. Well under a character time at the fastest rate at first; a guest that does not read
// its UART for longer (its link closed) is looked at once a millisecond.
constexpr auto kHoldLook = std::chrono::microseconds(50);
constexpr auto kLongHold = std::chrono::milliseconds(2);
constexpr auto kLongHoldLook = std::chrono::milliseconds(1);

BoardRelay::Clock::duration characterTime(int32_t rate) {
    const pc::Picos bit = pc::bitTimeAt(rate > 0 ? rate : 1);
    return std::chrono::nanoseconds(bit * kBitsPerCharacter / pc::kPicosPerNano);
}

fwx::Failure systemFailure(const std::string& what) {
    return fwx::Failure{what + ": " + std::strerror(errno), 1, errno};
}

}  // namespace

fwx::Result<std::unique_ptr<BoardRelay>> BoardRelay::create(uint16_t base, std::string ttyPath,
                                                            LineReports& reports,
                                                            host::Diagnostics& diagnostics) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return systemFailure("serial board socket");
    }
    host::UniqueFd ours(pair[0]);
    host::UniqueFd qemuSide(pair[1]);
    // The kernel rounds the size up to its least: six messages of one byte.
    const int smallest = 1;
    if (setsockopt(qemuSide.get(), SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest) != 0 ||
        fcntl(ours.get(), F_SETFL, O_NONBLOCK) != 0) {
        return systemFailure("serial board socket");
    }
    return std::unique_ptr<BoardRelay>(new BoardRelay(
        base, std::move(ttyPath), reports, diagnostics, std::move(ours), std::move(qemuSide)));
}

BoardRelay::BoardRelay(uint16_t base, std::string ttyPath, LineReports& reports,
                       host::Diagnostics& diagnostics, host::UniqueFd ours, host::UniqueFd qemuSide)
    : base_(base),
      ttyPath_(std::move(ttyPath)),
      reports_(reports),
      diagnostics_(diagnostics),
      ours_(std::move(ours)),
      qemuSide_(std::move(qemuSide)),
      rate_(kStartRate) {}

void BoardRelay::openTty() {
    if (tty_ || ttyFailed_) {
        return;
    }
    host::Result<std::unique_ptr<host::TtyDevice>> opened = host::TtyDevice::open(ttyPath_, rate_);
    if (!opened) {
        ttyFailed_ = true;
        diagnostics_.say(opened.failure().message);
        return;
    }
    tty_ = opened.take();
    tty_->setModemLines(true, true);
}

bool BoardRelay::qemuHasAll() const {
    if (qemuClosed_) {
        return true;
    }
    if (!toQemu_.empty()) {
        return false;
    }
    int unread = 0;
    return ioctl(ours_.get(), SIOCOUTQ, &unread) != 0 || unread <= 0;
}

bool BoardRelay::wantsGuest() const {
    return !qemuClosed_ && toTty_.size() < kReadAhead && qemuHasAll();
}

void BoardRelay::collectRates() {
    reports_.collect();
    for (RateChange change{}; reports_.take(base_, change);) {
        if (change.after == RateChange::kFromNow) {
            change.after = taken_;
        }
        rates_.push_back(change);
    }
}

bool BoardRelay::idleRateDue() const {
    return toTty_.empty() && !rates_.empty() && rates_.front().after <= taken_;
}

short BoardRelay::qemuEvents() const {
    return wantsGuest() ? POLLIN : 0;
}

void BoardRelay::pump(Clock::time_point now) {
    uint8_t buffer[4096];
    if (tty_) {
        for (;;) {
            const long n = tty_->readSome(buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            toQemu_.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        }
    }
    // QEMU takes them as the guest's UART has room; the socket holds the rest.
    while (!toQemu_.empty() && !qemuClosed_) {
        const ssize_t written =
            ::send(ours_.get(), toQemu_.data(), toQemu_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written <= 0) {
            if (written < 0 && errno != EAGAIN && errno != EINTR) {
                toQemu_.clear();  // QEMU has gone: nobody reads them
            }
            break;
        }
        toQemu_.erase(0, static_cast<size_t>(written));
    }
    const bool held = !qemuHasAll();
    if (held && !held_) {
        heldSince_ = now;
    }
    held_ = held;
    takeFromGuest();
    // With nothing left to send at the old rate, a new one takes effect once the line is free:
    // the tty then takes what the far end sends at the rate the guest's UART now receives at.
    collectRates();
    while (idleRateDue() && lineFree_ <= now) {
        rate_ = rates_.front().rate;
        rates_.pop_front();
        if (tty_) {
            tty_->setSpeed(rate_);
        }
    }
    sendDue(now);
}

void BoardRelay::takeFromGuest() {
    while (wantsGuest()) {
        uint8_t bytes[kReadAhead];
        const ssize_t n = ::read(ours_.get(), bytes, kReadAhead - toTty_.size());
        if (n == 0) {
            qemuClosed_ = true;
            break;
        }
        if (n < 0) {
            break;
        }
        // What the guest reported before it wrote these characters is here now: each goes at
        // the rate set last before it.
        collectRates();
        for (ssize_t i = 0; i < n; ++i) {
            while (!rates_.empty() && rates_.front().after <= taken_) {
                rate_ = rates_.front().rate;
                rates_.pop_front();
            }
            ++taken_;
            toTty_.push_back({bytes[i], rate_});
        }
        openTty();
    }
}

void BoardRelay::sendDue(Clock::time_point now) {
    while (!toTty_.empty() &&
           lineFree_ <= now + kLeadCharacters * characterTime(toTty_.front().rate)) {
        const Pending next = toTty_.front();
        if (!tty_) {
            toTty_.pop_front();  // nothing behind this board: the byte is lost on the line
            continue;
        }
        if (next.rate != tty_->speed()) {
            if (lineFree_ > now) {
                break;  // what went at the old rate leaves first
            }
            tty_->setSpeed(next.rate);
        }
        if (!tty_->writeAll(&next.data, 1)) {
            toTty_.clear();
            break;
        }
        toTty_.pop_front();
        // A line that went idle starts again now; one that is busy goes on from where its last
        // character ends, within the lead, however late this wake-up came.
        const Clock::duration character = characterTime(next.rate);
        const Clock::time_point start =
            lineFree_ + kLeadCharacters * character < now ? now : lineFree_;
        lineFree_ = start + character;
    }
}

BoardRelay::Clock::time_point BoardRelay::nextDue() const {
    Clock::time_point due = Clock::time_point::max();
    if (!toTty_.empty()) {
        const Pending& next = toTty_.front();
        due = tty_ && next.rate != tty_->speed()
                  ? lineFree_
                  : lineFree_ - kLeadCharacters * characterTime(next.rate);
    } else if (idleRateDue()) {
        due = lineFree_;
    }
    if (!qemuClosed_ && toTty_.size() < kReadAhead && !qemuHasAll()) {
        const Clock::time_point now = Clock::now();
        due = std::min(due,
                       now + (held_ && now - heldSince_ > kLongHold ? kLongHoldLook : kHoldLook));
    }
    return due;
}

}  // namespace fwxqemu
