#include "modem/transmitter.h"

#include <algorithm>
#include <utility>

namespace modem {

namespace {

constexpr Picos kFrameBits = 10;  // 8N1: start bit, eight data bits, stop bit
constexpr uint8_t kFloodByte = 'x';
// The modem's transmit buffer: what waits for the line beyond it is lost.
constexpr size_t kTransmitBuffer = 16384;

}  // namespace

Transmitter::Transmitter(pc::Machine& machine, const Settings& settings, Transport& transport,
                         LineNoise& noise, Observations& seen,
                         std::function<void(Picos)> lastStarted)
    : machine_(machine),
      silence_(settings.silence),
      transport_(transport),
      noise_(noise),
      seen_(seen),
      lastStarted_(std::move(lastStarted)),
      timer_(machine, [this] { startNextCharacter(); }) {}

void Transmitter::send(uint8_t byte) {
    if (silence_) {
        return;
    }
    if (queue_.size() >= kTransmitBuffer) {
        // Whatever asks for more than the line carries overflows the modem's buffer, as on a
        // real modem: the byte is lost rather than held without bound.
        ++seen_.transmitOverruns;
        return;
    }
    queue_.push_back(byte);
    if (timer_.armed()) {
        return;  // the transmitter takes it after the characters before it
    }
    if (busyUntil_ <= now()) {
        startNextCharacter();
    } else {
        timer_.arm(busyUntil_);
    }
}

void Transmitter::send(const std::string& bytes) {
    for (const char c : bytes) {
        send(static_cast<uint8_t>(c));
    }
}

void Transmitter::flood(uint32_t count) {
    if (silence_ || count == 0) {
        return;
    }
    if (floodLeft_ == 0) {
        floodAfter_ = static_cast<uint32_t>(queue_.size());
    }
    floodLeft_ += count;
    if (!timer_.armed() && busyUntil_ <= now()) {
        startNextCharacter();
    } else if (!timer_.armed()) {
        timer_.arm(busyUntil_);
    }
}

void Transmitter::startNextCharacter() {
    if (!pending()) {
        return;
    }
    uint8_t byte = kFloodByte;
    if (floodLeft_ > 0 && floodAfter_ == 0) {
        --floodLeft_;
    } else {
        byte = queue_.front();
        queue_.pop_front();
        floodAfter_ -= floodAfter_ > 0 ? 1 : 0;
    }
    transport_.transmit(noise_.apply(byte));
    busyUntil_ = now() + kFrameBits * bitTime();
    if (pending()) {
        timer_.arm(busyUntil_);
    } else {
        lastStarted_(busyUntil_);
    }
}

Picos Transmitter::idleAt() const {
    const Picos from = std::max(now(), busyUntil_);
    const Picos queued = static_cast<Picos>(floodLeft_) + static_cast<Picos>(queue_.size());
    return from + queued * kFrameBits * bitTime();
}

void Transmitter::setRate(int32_t rate, bool autobaud) {
    rate_ = rate;
    transport_.setRate(rate, autobaud);
}

}  // namespace modem
