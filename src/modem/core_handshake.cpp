// The ROM's side of the handshake: the wake sequence, the sync byte and the go command.
#include "modem/core.h"
#include "modem/core_internal.h"

namespace modem {

using namespace detail;

// A match must arrive at one rate, so a change of rate drops the partial match before the
// comparison. The byte at the new rate is then compared with the start of the sequence and may
// open a new match.
void ModemCore::wakeMatcher(uint8_t byte, int32_t rate) {
    if (wakeMatched_ > 0 && rate != wakeRate_) {
        wakeMatched_ = 0;
    }
    if (byte == WakeSequence[wakeMatched_]) {
        if (wakeMatched_ == 0) {
            wakeRate_ = rate;
        }
        ++wakeMatched_;
    } else {
        // The byte that breaks a match may itself be the first of the next one, so it then counts
        // as one matched.
        wakeMatched_ = byte == WakeSequence[0] ? 1 : 0;
        wakeRate_ = rate;
    }
    if (wakeMatched_ < sizeof WakeSequence) {
        return;
    }
    wakeMatched_ = 0;
    keep(seen_.wakeRates, wakeRate_);
    // stage_ must be 0 before profile() is read below, because profile() picks its settings by
    // stage_. The unfinished line and the held answers go too, so nothing of the old session is
    // sent later.
    if (state_ == State::CommandMode) {
        // A new download: the modem code hands over to the boot loader.
        stage_ = 0;
        line_.clear();
        answers_.clear();
        answerTimer_.cancel();
        talkTimer_.cancel();
    }
    operatorRate_ = wakeRate_;
    if (!profile().ack) {
        state_ = State::WaitWake;
        return;
    }
    state_ = State::Acking;
    setRate(operatorRate_, false);
    schedule(Step::SendAck, now() + millis(settings_.ackDelayMs));
}

void ModemCore::waitSync(uint8_t byte, bool framingError, int32_t rate) {
    if (framingError || byte != SyncByte) {
        return;
    }
    keep(seen_.syncRates, rate);
    if (!profile().echo) {
        toWaitWake();
        return;
    }
    state_ = State::Echoing;
    schedule(Step::SendEcho, now() + millis(profile().echoDelayMs));
}

void ModemCore::waitGo(uint8_t byte) {
    // The refusal counts only as the first byte; once a command has begun, the same value is taken
    // as part of it.
    if (goBytes_.empty() && byte == kRefusalByte) {
        keep(seen_.goCommands, std::vector<uint8_t>{byte});
        toWaitWake();
        return;
    }
    goBytes_.push_back(byte);
    if (goBytes_.size() < 3) {
        return;
    }
    keep(seen_.goCommands, goBytes_);
    // The loader pair is accepted in either stage and takes stage_ back to 0.
    const bool loader = goBytes_[0] == 2 && goBytes_[1] == LoaderCommandPair[0] &&
                        goBytes_[2] == LoaderCommandPair[1];
    // Only the loader, once running, can take the modem code.
    const bool modemCode = stage_ == 1 && goBytes_[0] == 4 &&
                           goBytes_[1] == ModemCodeCommandPair[0] &&
                           goBytes_[2] == ModemCodeCommandPair[1];
    if (!loader && !modemCode) {
        toWaitWake();
        return;
    }
    stage_ = loader ? 0 : 1;
    state_ = State::Erasing;
    schedule(Step::SendErase1, now() + millis(settings_.eraseDelayMs));
}

}  // namespace modem
