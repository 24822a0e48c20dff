#include "machines/host/line_bridge.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "protocol/protocol.h"

namespace host {

namespace {

// Past this many queued bytes the descriptor is left unread: 64 bytes at 115,200 bit/s is
// 5.6 ms of line time, more than a wake-up of the machine takes.
constexpr size_t kBacklogLimit = 64;

}  // namespace

LineBridge::LineBridge(pc::Machine& machine, pc::SerialLine& line)
    : machine_(machine),
      line_(line),
      pacer_(machine, [this] { sendNext(); }),
      readLimit_(kBacklogLimit) {}

LineBridge::~LineBridge() {
    attachFd(-1);
}

void LineBridge::attachFd(int fd) {
    if (fd_ >= 0 && fd != fd_) {
        flushToHost(true);
    }
    if (registered_) {
        HostRealTime::of(machine_).remove(this);
        registered_ = false;
    }
    fd_ = fd;
    gone_ = false;
    if (fd_ >= 0) {
        HostRealTime::of(machine_).add(this);
        registered_ = true;
    }
}

void LineBridge::receive(uint8_t data, bool framingError, const pc::LineSetting& /*sent*/) {
    if (fd_ >= 0 && !gone_) {
        toHost(data, framingError);
    }
}

void LineBridge::toHost(uint8_t data, bool /*framingError*/) {
    // A character with a framing error still reaches the host as the byte the receiver
    // assembled, as a UART without parity checking passes it on.
    toHost_.push_back(data);
}

bool LineBridge::flushToHost(bool block) {
    size_t done = 0;
    while (done < toHost_.size() && !gone_) {
        const ssize_t put = ::write(fd_, toHost_.data() + done, toHost_.size() - done);
        if (put > 0) {
            for (ssize_t i = 0; i < put; ++i) {
                const uint8_t byte = toHost_[done + static_cast<size_t>(i)];
                if (byte == kXoff && !xoffWritten_) {
                    xoffWritten_ = true;
                    readAfterXoff_ = 0;
                } else if (byte == kXon) {
                    xoffWritten_ = false;
                }
            }
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0 && errno == EAGAIN) {
            if (!block) {
                break;
            }
            // A queue that stays full for a second has nobody reading it.
            pollfd wait{fd_, POLLOUT, 0};
            if (poll(&wait, 1, 1000) <= 0) {
                untaken_ += toHost_.size() - done;
                toHost_.clear();
                return true;
            }
            continue;
        }
        markGone(put < 0 ? errno : 0);
    }
    if (gone_) {
        toHost_.clear();
        return false;
    }
    toHost_.erase(toHost_.begin(), toHost_.begin() + static_cast<std::ptrdiff_t>(done));
    return true;
}

void LineBridge::toLine(uint8_t /*data*/, const pc::LineSetting& /*setting*/) {}

void LineBridge::hostBeforeWait() {
    if (fd_ >= 0 && !gone_ && !toHost_.empty()) {
        flushToHost(false);
    }
}

short LineBridge::hostEvents() const {
    if (fd_ < 0 || gone_) {
        return 0;
    }
    short events = toHost_.empty() ? 0 : POLLOUT;
    if (pending_.size() < readLimit_) {
        events = static_cast<short>(events | POLLIN);
    }
    return events;
}

void LineBridge::hostReady(short revents) {
    if (fd_ < 0 || gone_) {
        return;
    }
    if ((revents & POLLOUT) != 0) {
        flushToHost(false);
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        return;
    }
    uint8_t buffer[kBacklogLimit];
    const size_t room = std::min(sizeof buffer, readLimit_ - std::min(pending_.size(), readLimit_));
    if (room == 0) {
        return;
    }
    // The setting is taken before the read: a byte that is there to be read was sent before
    // the other side could set another rate (it waits for its output to drain first).
    const pc::LineSetting setting = hostSetting();
    const pc::Picos arrived = machine_.hostNow();
    const ssize_t got = ::read(fd_, buffer, room);
    if (got > 0) {
        if (xoffWritten_) {
            readAfterXoff_ += static_cast<uint32_t>(got);
            mostReadAfterXoff_ = std::max(mostReadAfterXoff_, readAfterXoff_);
        }
        for (ssize_t i = 0; i < got; ++i) {
            pending_.push_back(Pending{buffer[i], setting, arrived});
        }
        if (!sending_) {
            sendNext();
        }
        return;
    }
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        markGone(got == 0 ? 0 : errno);
    }
}

void LineBridge::resumeSending() {
    if (sending_ || pending_.empty()) {
        return;
    }
    const pc::LineSetting setting = hostSetting();
    sending_ = true;
    pacer_.arm(machine_.now() + setting.bitTime * setting.format.frameBits());
}

void LineBridge::sendNext() {
    // A side that does not clock sends nothing: what came while it did not is dropped.
    while (!pending_.empty() && pending_.front().setting.bitTime <= 0) {
        pending_.pop_front();
    }
    if (pending_.empty() || !lineReceiverReady()) {
        sending_ = false;  // a read or resumeSending() goes on
        return;
    }
    const Pending& next = pending_.front();
    if (next.arrived > machine_.now()) {
        // The clock is behind the host's: the byte goes on the line no earlier than it came,
        // so that what answers it is never early.
        sending_ = true;
        pacer_.arm(next.arrived);
        return;
    }
    const uint8_t data = next.data;
    const pc::LineSetting setting = deliverySetting(next.setting);
    pending_.pop_front();
    toLine(data, setting);
    line_.transmit(this, data, setting);
    sending_ = true;
    pacer_.arm(machine_.now() + setting.bitTime * setting.format.frameBits());
}

}  // namespace host
