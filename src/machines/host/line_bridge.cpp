#include "machines/host/line_bridge.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "machines/host/serial_device.h"
#include "protocol/protocol.h"

namespace host {

namespace {

// Past this many queued bytes the descriptor is left unread: 64 bytes at 115,200 bit/s is
// 5.6 ms of line time, more than a wake-up of the machine takes.
constexpr size_t kBacklogLimit = 64;

// How long a rate change waits at most for the bytes before it: their own time and half a
// second more, for a slow driver or adapter.
constexpr pc::Picos kDrainMargin = 500 * pc::kPicosPerMilli;

// The time `bytes` take at `setting`.
pc::Picos bytesTime(uint64_t bytes, const pc::LineSetting& setting) {
    return static_cast<pc::Picos>(bytes) * setting.bitTime * setting.format.frameBits();
}

}  // namespace

std::string LineBridge::Loss::said() const {
    // A pty whose other side closed, and a USB adapter pulled out, both read as EIO; some
    // drivers say ENXIO or ENODEV once their hardware is gone.
    return std::string(meansGone(error) ? "hung up" : "failed") + " (" + step + ": " +
           (error == 0 ? "end of file" : std::strerror(error)) + ")";
}

LineBridge::LineBridge(pc::Machine& machine, pc::SerialLine& line, HostClock& clock)
    : machine_(machine),
      line_(line),
      clock_(clock),
      rateTimer_(machine, [this] { advanceRates(); }),
      pacer_(machine, [this] { sendNext(); }),
      readLimit_(kBacklogLimit) {}

LineBridge::~LineBridge() {
    attach(nullptr);
}

void LineBridge::attach(ByteChannel* channel) {
    if (channel_ != nullptr && channel != channel_) {
        finishToHost();
    }
    if (registered_) {
        clock_.remove(this);
        registered_ = false;
    }
    channel_ = channel;
    gone_ = false;
    if (channel_ != nullptr) {
        written_ = 0;
        loss_ = Loss{};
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

void LineBridge::takeToHost(size_t count) {
    toHost_.erase(toHost_.begin(), toHost_.begin() + static_cast<std::ptrdiff_t>(count));
    taken_ += count;
}

bool LineBridge::flushToHost(bool block) {
    size_t done = 0;
    const size_t limit = writable();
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
            written_ += put.count;
            continue;
        }
        if (!put.gone) {
            if (!block) {
                break;
            }
            // A queue that stays full for a second has nobody reading it.
            if (!channel_->waitWritable(1000)) {
                untaken_ += limit - done;
                takeToHost(limit);
                return true;
            }
            continue;
        }
        markGone(put.systemError, "writing");
    }
    if (gone_) {
        // Nothing more leaves: neither the bytes nor the rates they were to go at matter.
        takeToHost(toHost_.size());
        rates_.clear();
        deferred_ = false;
        rateTimer_.cancel();
        return false;
    }
    takeToHost(done);
    return true;
}

void LineBridge::queueRateChange(const pc::LineSetting& setting, pc::Picos sendingUntil) {
    if (deferred_ && sendingUntil != deferredUntil_) {
        // The character the last change waited for has arrived since.
        deferred_ = false;
        placeRateChange(deferredSetting_);
    }
    if (sendingUntil > machine_.now()) {
        deferred_ = true;
        deferredSetting_ = setting;
        deferredUntil_ = sendingUntil;
    } else {
        deferred_ = false;
        placeRateChange(setting);
    }
    advanceRates();
}

void LineBridge::placeRateChange(const pc::LineSetting& setting) {
    const uint64_t at = taken_ + toHost_.size();
    if (!rates_.empty() && rates_.back().at == at) {
        rates_.back().setting = setting;  // nothing between them: the later one stands
        return;
    }
    // The bytes still to leave go at the rate in force when they do.
    pc::Picos bound =
        machine_.now() + bytesTime(toHost_.size() + outputQueued(), queuedSetting()) + kDrainMargin;
    if (!rates_.empty()) {
        bound = std::max(bound, rates_.back().bound);
    }
    rates_.push_back(RateChange{at, setting, bound});
}

void LineBridge::reachRate() {
    const pc::LineSetting setting = rates_.front().setting;
    rates_.pop_front();
    rateReached(setting);
}

void LineBridge::advanceRates() {
    const pc::Picos now = machine_.now();
    if (deferred_ && now >= deferredUntil_) {
        deferred_ = false;
        placeRateChange(deferredSetting_);
    }
    while (!rates_.empty() && channel_ != nullptr && !gone_) {
        flushToHost(false);
        if (rates_.empty()) {
            break;  // the channel went
        }
        const bool drained = rates_.front().at == taken_ && outputQueued() == 0;
        if (!drained && now < rates_.front().bound) {
            break;
        }
        // A device that does not drain within the bound gets the new rate anyway.
        reachRate();
    }
    if (channel_ == nullptr || gone_) {
        rates_.clear();
        deferred_ = false;
    }
    if (!rates_.empty()) {
        // About when the next byte has left, and never busier than once a millisecond.
        const pc::LineSetting setting = hostSetting();
        pc::Picos next = now + std::max(bytesTime(1, setting), pc::kPicosPerMilli);
        next = std::min(next, rates_.front().bound);
        if (deferred_) {
            next = std::min(next, deferredUntil_);
        }
        rateTimer_.arm(next);
    } else if (deferred_) {
        rateTimer_.arm(deferredUntil_);
    } else {
        rateTimer_.cancel();
    }
    if (channel_ != nullptr && !gone_ && writable() > 0) {
        flushToHost(false);  // what follows the last change reached
    }
}

void LineBridge::finishToHost() {
    if (deferred_) {
        // The run ended with the character before the change still on the line: the change
        // comes after what has arrived.
        deferred_ = false;
        placeRateChange(deferredSetting_);
    }
    rateTimer_.cancel();
    while (!gone_) {
        flushToHost(true);
        if (rates_.empty() || gone_) {
            break;
        }
        const pc::Picos left = rates_.front().bound - machine_.now();
        if (left > 0 && outputQueued() > 0) {
            waitForOutput(static_cast<int32_t>(
                std::min<pc::Picos>(left / pc::kPicosPerMilli + 1, INT32_MAX)));
        }
        reachRate();
    }
    rates_.clear();
}

void LineBridge::toLine(uint8_t /*data*/, const pc::LineSetting& /*setting*/) {}

void LineBridge::hostBeforeWait() {
    if (channel_ != nullptr && !gone_ && writable() > 0) {
        flushToHost(false);
    }
}

uint8_t LineBridge::hostInterest() const {
    if (channel_ == nullptr || gone_) {
        return 0;
    }
    uint8_t wanted = writable() == 0 ? 0 : interest::kWrite;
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
        markGone(got.systemError, "reading");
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
