// The modem's transmitter: one character at a time at its own rate, with line noise.
#include <algorithm>

#include "modem/core.h"
#include "modem/core_internal.h"

namespace modem {

using namespace detail;

void ModemCore::send(uint8_t byte) {
    if (settings_.silence) {
        return;
    }
    if (txQueue_.size() >= kTransmitBuffer) {
        // Whatever asks for more than the line carries overflows the modem's buffer, as on a
        // real modem: the byte is lost rather than held without bound.
        ++seen_.transmitOverruns;
        return;
    }
    txQueue_.push_back(byte);
    if (txTimer_.armed()) {
        return;  // the transmitter takes it after the characters before it
    }
    if (txBusyUntil_ <= now()) {
        startNextCharacter();
    } else {
        txTimer_.arm(txBusyUntil_);
    }
}

void ModemCore::send(const std::string& bytes) {
    for (const char c : bytes) {
        send(static_cast<uint8_t>(c));
    }
}

void ModemCore::startNextCharacter() {
    if (floodLeft_ == 0 && txQueue_.empty()) {
        return;
    }
    uint8_t byte = kFloodByte;
    if (floodLeft_ > 0 && floodAfter_ == 0) {
        --floodLeft_;
    } else {
        byte = txQueue_.front();
        txQueue_.pop_front();
        floodAfter_ -= floodAfter_ > 0 ? 1 : 0;
    }
    transport_.transmit(lineNoise(byte));
    txBusyUntil_ = now() + kFrameBits * bitTime();
    if (txPending()) {
        txTimer_.arm(txBusyUntil_);
    } else if (stepAfterTx_) {
        stepAfterTx_ = false;
        stepTimer_.arm(txBusyUntil_ + afterTxOffset_);
    }
}

void ModemCore::flood(uint32_t count) {
    if (settings_.silence || count == 0) {
        return;
    }
    if (floodLeft_ == 0) {
        floodAfter_ = static_cast<uint32_t>(txQueue_.size());
    }
    floodLeft_ += count;
    if (!txTimer_.armed() && txBusyUntil_ <= now()) {
        startNextCharacter();
    } else if (!txTimer_.armed()) {
        txTimer_.arm(txBusyUntil_);
    }
}

Picos ModemCore::txIdleAt() const {
    const Picos from = std::max(now(), txBusyUntil_);
    const Picos queued = static_cast<Picos>(floodLeft_) + static_cast<Picos>(txQueue_.size());
    return from + queued * kFrameBits * bitTime();
}

void ModemCore::setRate(int32_t rate, bool autobaud) {
    rate_ = rate;
    autobaud_ = autobaud;
    transport_.setRate(rate, autobaud);
}

Picos ModemCore::bitTime() const {
    return pc::bitTimeAt(rate_);
}

uint8_t ModemCore::lineNoise(uint8_t byte) {
    if (settings_.bitErrorRate <= 0.0) {
        return byte;
    }
    for (int bit = 0; bit < 8; ++bit) {
        // xorshift64*: cheap, and the same seed gives the same errors.
        noise_ ^= noise_ >> 12;
        noise_ ^= noise_ << 25;
        noise_ ^= noise_ >> 27;
        const uint64_t draw = noise_ * 0x2545F4914F6CDD1Dull;
        const double uniform = static_cast<double>(draw >> 11) * 0x1.0p-53;
        if (uniform < settings_.bitErrorRate) {
            byte = static_cast<uint8_t>(byte ^ (1u << bit));
            ++seen_.bitErrors;
        }
    }
    return byte;
}

}  // namespace modem
