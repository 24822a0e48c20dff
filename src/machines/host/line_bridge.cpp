#include "machines/host/line_bridge.h"

#include <algorithm>
#include <cerrno>

#include "protocol/protocol.h"

namespace host {

namespace {

// Past this many queued bytes the descriptor is left unread: 64 bytes at 115,200 bit/s is
// 5.6 ms of line time, more than a wake-up of the machine takes.
constexpr size_t kBacklogLimit = 64;

}  // namespace

LineBridge::LineBridge(pc::Machine& machine, pc::SerialLine& line, HostClock& clock)
    : machine_(machine),
      line_(line),
      clock_(clock),
      pacer_(machine, [this] { sendNext(); }),
      readLimit_(kBacklogLimit) {}

LineBridge::~LineBridge() {
    attach(nullptr);
}

void LineBridge::attach(ByteChannel* channel) {
    if (channel_ != nullptr && channel != channel_) {
        holding_ = false;
        flushToHost(true);
    }
    if (registered_) {
        clock_.remove(this);
        registered_ = false;
    }
    channel_ = channel;
    gone_ = false;
    if (channel_ != nullptr) {
        clock_.add(this);
        registered_ = true;
    }
}

HostHandle LineBridge::hostHandle() const {
    return channel_ != nullptr ? channel_->handle() : -1;
}

HostHandle LineBridge::hostWriteHandle() const {
    return channel_ != nullptr ? channel_->writeHandle() : -1;
}

void LineBridge::receive(uint8_t data, bool framingError, const pc::LineSetting& /*sent*/) {
    if (channel_ != nullptr && !gone_) {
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
    const size_t limit = holding_ ? allowed_ : toHost_.size();
    while (done < limit && !gone_) {
        // Looked at before the write, so that what arrives meanwhile counts as after it.
        const auto waiting = static_cast<int64_t>(channel_->waitingToRead());
        const Transfer put = channel_->writeSome(toHost_.data() + done, limit - done);
        if (put.count > 0) {
            readAfterWrite_ = -waiting;
            for (size_t i = 0; i < put.count; ++i) {
                const uint8_t byte = toHost_[done + i];
                if (byte == kXoff && !xoffWritten_) {
                    xoffWritten_ = true;
                    readAfterXoff_ = -waiting;
                } else if (byte == kXon) {
                    xoffWritten_ = false;
                }
            }
            done += put.count;
            continue;
        }
        if (!put.gone) {
            if (!block) {
                break;
            }
            // A queue that stays full for a second has nobody reading it.
            if (!channel_->waitWritable(1000)) {
                untaken_ += limit - done;
                toHost_.erase(toHost_.begin(),
                              toHost_.begin() + static_cast<std::ptrdiff_t>(limit));
                allowed_ = 0;
                return true;
            }
            continue;
        }
        markGone(put.systemError);
    }
    if (gone_) {
        toHost_.clear();
        return false;
    }
    toHost_.erase(toHost_.begin(), toHost_.begin() + static_cast<std::ptrdiff_t>(done));
    allowed_ -= std::min(allowed_, done);
    return true;
}

void LineBridge::toLine(uint8_t /*data*/, const pc::LineSetting& /*setting*/) {}

void LineBridge::hostBeforeWait() {
    if (channel_ != nullptr && !gone_ && beforeHeld() > 0) {
        flushToHost(false);
    }
}

uint8_t LineBridge::hostInterest() const {
    if (channel_ == nullptr || gone_) {
        return 0;
    }
    uint8_t wanted = beforeHeld() == 0 ? 0 : interest::kWrite;
    if (pending_.size() < readLimit_) {
        wanted |= interest::kRead;
    }
    return wanted;
}

void LineBridge::hostReady(uint8_t ready) {
    if (channel_ == nullptr || gone_) {
        return;
    }
    if ((ready & readiness::kWritable) != 0) {
        flushToHost(false);
    }
    if ((ready & (readiness::kReadable | readiness::kHungUp | readiness::kFailed)) == 0) {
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
    const Transfer got = channel_->readSome(buffer, room);
    if (got.count > 0) {
        readAfterWrite_ += static_cast<int64_t>(got.count);
        if (xoffWritten_) {
            readAfterXoff_ += static_cast<int64_t>(got.count);
            mostReadAfterXoff_ = std::max(mostReadAfterXoff_, readAfterXoff_);
        }
        for (size_t i = 0; i < got.count; ++i) {
            pending_.push_back(Pending{buffer[i], setting, arrived});
        }
        if (!sending_) {
            sendNext();
        }
        return;
    }
    if (got.gone) {
        markGone(got.systemError);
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
