/*
 * Recognises what the operator sends during the handshake and queues the modem's replies, with no
 * timing of its own: the caller decides when each step runs. Matching state lasts between calls,
 * since wake() and go() take one byte at a time. identity() must come before each go command,
 * because it empties the bytes that go() collects.
 */
#include "modem/handshake.h"

#include "protocol/protocol.h"

namespace modem {

Handshake::Handshake(Transmitter& transmitter, Observations& seen)
    : transmitter_(transmitter), seen_(seen) {}

bool Handshake::wake(uint8_t byte, int32_t rate) {
    // A sequence must arrive at one rate; on a change, this byte is tried as the start of a new
    // one.
    if (wakeMatched_ > 0 && rate != wakeRate_) {
        wakeMatched_ = 0;
    }
    if (byte == WakeSequence[wakeMatched_]) {
        if (wakeMatched_ == 0) {
            wakeRate_ = rate;
        }
        ++wakeMatched_;
    } else {
        // A byte that breaks the match may still be the first of the next.
        wakeMatched_ = byte == WakeSequence[0] ? 1 : 0;
        wakeRate_ = rate;
    }
    if (wakeMatched_ < sizeof WakeSequence) {
        return false;
    }
    wakeMatched_ = 0;
    keep(seen_.wakeRates, wakeRate_);
    return true;
}

void Handshake::ack(const StageProfile& profile) {
    transmitter_.flood(profile.floodBytes);
    transmitter_.send(profile.ackValue);
}

void Handshake::listenForSync() {
    transmitter_.setRate(kSyncRate, false);
}

bool Handshake::sync(uint8_t byte, bool framingError, int32_t rate) {
    if (framingError || byte != SyncByte) {
        return false;
    }
    keep(seen_.syncRates, rate);
    return true;
}

void Handshake::echo(const StageProfile& profile) {
    // The rate is set before the byte is queued, so that the echo goes out at kEchoRate.
    transmitter_.setRate(kEchoRate, false);
    transmitter_.send(profile.echoValue);
}

void Handshake::identity(const StageProfile& profile, int32_t operatorRate) {
    transmitter_.setRate(operatorRate, false);
    for (uint8_t i = 0; i < profile.identityBytes; ++i) {
        transmitter_.send(profile.identity[i]);
    }
    goBytes_.clear();
}

Handshake::Go Handshake::go(uint8_t byte, int stage) {
    // The refusal is a single byte, recognised only where a command would begin.
    if (goBytes_.empty() && byte == kRefusalByte) {
        keep(seen_.goCommands, std::vector<uint8_t>{byte});
        return Go::Refused;
    }
    goBytes_.push_back(byte);
    if (goBytes_.size() < 3) {
        return Go::Incomplete;
    }
    keep(seen_.goCommands, goBytes_);
    // The loader is accepted at either stage, so a download can begin again from the loader.
    if (goBytes_[0] == 2 && goBytes_[1] == LoaderCommandPair[0] &&
        goBytes_[2] == LoaderCommandPair[1]) {
        return Go::Loader;
    }
    // Only the loader, once running, can take the modem code.
    if (stage == 1 && goBytes_[0] == 4 && goBytes_[1] == ModemCodeCommandPair[0] &&
        goBytes_[2] == ModemCodeCommandPair[1]) {
        return Go::ModemCode;
    }
    return Go::Refused;
}

}  // namespace modem
