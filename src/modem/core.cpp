#include "modem/core.h"

#include <algorithm>
#include <limits>

namespace modem {

namespace {

constexpr Picos kNever = -1;
constexpr Picos kFrameBits = 10;  // 8N1: start bit, eight data bits, stop bit
constexpr size_t kLongestCommandLine = 1024;
constexpr char kTalkText[] = "RING\r\n";
constexpr uint8_t kFloodByte = 'x';

constexpr Picos millis(uint32_t ms) {
    return static_cast<Picos>(ms) * pc::kPicosPerMilli;
}

}  // namespace

ModemCore::ModemCore(const Settings& settings, Transport& transport, Payload loader,
                     Payload modemCode)
    : settings_(settings),
      transport_(transport),
      payloads_{loader, modemCode},
      picosPerFlashByte_(pc::kPicosPerSecond / settings.flashRate),
      noise_(settings.seed * 0x9E3779B97F4A7C15ull + 1) {
    std::fill(std::begin(deadline_), std::end(deadline_), kNever);
}

void ModemCore::start() {
    if (settings_.silence) {
        state_ = State::Halted;
        return;
    }
    stage_ = 0;
    toWaitWake();
    updateWake();
}

void ModemCore::toWaitWake() {
    state_ = State::WaitWake;
    wakeMatched_ = 0;
    step_ = Step::None;
    stepAfterTx_ = false;
    arm(kStep, kNever);
    setRate(operatorRate_ != 0 ? operatorRate_ : kEchoRate, true);
}

void ModemCore::receive(uint8_t byte, bool framingError, int32_t rate) {
    byte = lineNoise(byte);
    switch (state_) {
        case State::WaitWake:
            if (!framingError) {
                wakeMatcher(byte, rate);
            }
            break;
        case State::WaitSync:
            waitSync(byte, framingError, rate);
            break;
        case State::WaitGo:
            waitGo(byte);
            break;
        case State::Receiving:
            streamByte(byte);
            break;
        case State::CommandMode:
            commandByte(byte, rate);
            break;
        default:
            // Busy sending, erasing, judging or restarting: a real modem's receiver is not
            // listened to then either.
            break;
    }
    updateWake();
}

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
        wakeMatched_ = byte == WakeSequence[0] ? 1 : 0;
        wakeRate_ = rate;
    }
    if (wakeMatched_ < sizeof WakeSequence) {
        return;
    }
    wakeMatched_ = 0;
    seen_.wakeRates.push_back(wakeRate_);
    if (state_ == State::CommandMode) {
        // A new download: the modem code hands over to the boot loader.
        stage_ = 0;
        line_.clear();
        answers_.clear();
        arm(kAnswer, kNever);
        arm(kTalk, kNever);
    }
    operatorRate_ = wakeRate_;
    if (!profile().ack) {
        state_ = State::WaitWake;
        return;
    }
    state_ = State::Acking;
    setRate(operatorRate_, false);
    schedule(Step::SendAck, transport_.now() + millis(settings_.ackDelayMs));
}

void ModemCore::waitSync(uint8_t byte, bool framingError, int32_t rate) {
    if (framingError || byte != SyncByte) {
        return;
    }
    seen_.syncRates.push_back(rate);
    if (!profile().echo) {
        toWaitWake();
        return;
    }
    state_ = State::Echoing;
    schedule(Step::SendEcho, transport_.now() + millis(profile().echoDelayMs));
}

void ModemCore::waitGo(uint8_t byte) {
    if (goBytes_.empty() && byte == kRefusalByte) {
        seen_.goCommands.push_back({byte});
        toWaitWake();
        return;
    }
    goBytes_.push_back(byte);
    if (goBytes_.size() < 3) {
        return;
    }
    seen_.goCommands.push_back(goBytes_);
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
    schedule(Step::SendErase1, transport_.now() + millis(settings_.eraseDelayMs));
}

void ModemCore::streamByte(uint8_t byte) {
    const StageProfile& p = profile();
    const Picos now = transport_.now();
    seen_.streams[stage_].push_back(byte);
    ++streamCount_;
    lastStreamByte_ = now;
    if (p.inbandValue != kNoByte && streamCount_ == p.inbandAfter) {
        if (p.inbandDelayMs == 0) {
            failStage(p.inbandValue);
            return;
        }
        arm(kInband, now + millis(p.inbandDelayMs));
    }
    if (p.xoffHoldAfter != 0 && streamCount_ == p.xoffHoldAfter) {
        send(kXoff);
        ++seen_.xoffsSent;
        xoffHeld_ = true;
    }
    drainBuffer();
    if (bufferLevel_ >= settings_.rxBuffer) {
        ++seen_.bufferOverruns;
        return;
    }
    ++bufferLevel_;
    if (!xoffSent_ && bufferLevel_ >= settings_.highWater) {
        if (!xoffHeld_) {
            send(kXoff);
            ++seen_.xoffsSent;
        }
        xoffSent_ = true;
        arm(kFlow, drainedUntil_ + (bufferLevel_ - settings_.lowWater) * picosPerFlashByte_);
    }
    switch (reader_.feed(byte)) {
        case RecordReader::Result::BadChecksum:
        case RecordReader::Result::BadRecord:
            failStage(kReportLineChecksum);
            return;
        case RecordReader::Result::EndOfFile:
            state_ = State::Verifying;
            arm(kFlow, kNever);
            arm(kGap, kNever);
            arm(kInband, kNever);
            schedule(Step::SendVerdict, drainedUntil_ + bufferLevel_ * picosPerFlashByte_ +
                                            millis(settings_.verifyTimeMs));
            return;
        default:
            return;
    }
}

void ModemCore::drainBuffer() {
    const Picos now = transport_.now();
    if (bufferLevel_ == 0) {
        drainedUntil_ = now;
        return;
    }
    const Picos drained = (now - drainedUntil_) / picosPerFlashByte_;
    if (drained >= bufferLevel_) {
        bufferLevel_ = 0;
        drainedUntil_ = now;
    } else {
        bufferLevel_ -= static_cast<uint32_t>(drained);
        drainedUntil_ += drained * picosPerFlashByte_;
    }
}

void ModemCore::flowTimer() {
    drainBuffer();
    if (bufferLevel_ > settings_.lowWater) {
        arm(kFlow, drainedUntil_ + (bufferLevel_ - settings_.lowWater) * picosPerFlashByte_);
        return;
    }
    xoffSent_ = false;
    if (!xoffHeld_) {
        send(kXon);
        ++seen_.xonsSent;
        // The sender was told to stop: its gap counts from the XON.
        lastStreamByte_ = transport_.now();
    }
}

void ModemCore::gapTimer() {
    const Picos now = transport_.now();
    const Picos gap = millis(settings_.gapTimeoutMs);
    if (xoffSent_ || xoffHeld_) {
        arm(kGap, now + gap);
    } else if (now - lastStreamByte_ >= gap) {
        failStage(kReportGapTimeout);
    } else {
        arm(kGap, lastStreamByte_ + gap);
    }
}

void ModemCore::failStage(int16_t report) {
    if (report != kNoByte) {
        send(static_cast<uint8_t>(report));
    }
    state_ = State::Restarting;
    arm(kFlow, kNever);
    arm(kGap, kNever);
    arm(kInband, kNever);
    restartStage_ = 0;
    afterTx(Step::Restart, millis(settings_.restartDelayMs));
}

void ModemCore::commandByte(uint8_t byte, int32_t rate) {
    // In command mode the modem autobauds on every character, as on "AT" after a reset.
    if (rate != rate_ && txIdleAt() <= transport_.now()) {
        setRate(rate, true);
    }
    const State before = state_;
    wakeMatcher(byte, rate);
    if (state_ != before) {
        return;
    }
    const bool echoNow = settings_.script != ScriptMode::Silent && settings_.answerDelayMs == 0;
    if (echoNow) {
        send(byte);
    }
    if (byte != '\r') {
        if (byte != '\n' && line_.size() < kLongestCommandLine) {
            line_.push_back(static_cast<char>(byte));
        }
        return;
    }
    seen_.commandLines.push_back(line_);
    if (settings_.script != ScriptMode::Silent) {
        const std::string answer = (echoNow ? std::string() : line_ + "\r") + "\r\nOK\r\n";
        if (settings_.answerDelayMs == 0) {
            send(answer);
        } else {
            answers_.emplace_back(transport_.now() + millis(settings_.answerDelayMs), answer);
            if (deadline_[kAnswer] == kNever) {
                arm(kAnswer, answers_.front().first);
            }
        }
    }
    line_.clear();
    if (settings_.script == ScriptMode::Endless && talkUntil_ == 0) {
        const Picos now = transport_.now();
        talkUntil_ = settings_.talkForMs == 0 ? std::numeric_limits<Picos>::max()
                                              : now + millis(settings_.talkForMs);
        arm(kTalk, now + millis(settings_.talkGapMs));
    }
}

void ModemCore::answerTimer() {
    const Picos now = transport_.now();
    while (!answers_.empty() && answers_.front().first <= now) {
        send(answers_.front().second);
        answers_.pop_front();
    }
    arm(kAnswer, answers_.empty() ? kNever : answers_.front().first);
}

void ModemCore::talkTimer() {
    const Picos now = transport_.now();
    if (state_ != State::CommandMode || now >= talkUntil_) {
        return;
    }
    send(static_cast<uint8_t>(kTalkText[talkIndex_++ % (sizeof kTalkText - 1)]));
    arm(kTalk, now + millis(settings_.talkGapMs));
}

void ModemCore::runStep(Step step) {
    const StageProfile& p = profile();
    const Picos now = transport_.now();
    switch (step) {
        case Step::None:
            break;
        case Step::SendAck:
            for (uint32_t i = 0; i < p.floodBytes; ++i) {
                send(kFloodByte);
            }
            send(p.ackValue);
            // The program answers the ack as soon as it has sampled its stop bit, so the
            // receiver must be at 19,200 bit/s by then: switch as the stop bit begins. The
            // character in flight keeps the rate it started with.
            afterTx(Step::ToSyncRate, -bitTime());
            break;
        case Step::ToSyncRate:
            setRate(kSyncRate, false);
            state_ = State::WaitSync;
            schedule(Step::GiveUp, now + millis(settings_.handshakeGiveUpMs));
            break;
        case Step::GiveUp:
            toWaitWake();
            break;
        case Step::SendEcho:
            setRate(kEchoRate, false);
            send(p.echoValue);
            afterTx(Step::SendIdentity, millis(settings_.identityDelayMs));
            break;
        case Step::SendIdentity:
            setRate(operatorRate_, false);
            for (uint8_t i = 0; i < p.identityBytes; ++i) {
                send(p.identity[i]);
            }
            state_ = State::WaitGo;
            goBytes_.clear();
            afterTx(Step::GiveUp, millis(settings_.handshakeGiveUpMs));
            break;
        case Step::SendErase1:
            if (!p.eraseReports) {
                toWaitWake();
                break;
            }
            flash_.erase();
            if (p.eraseReport[0] != kNoByte) {
                send(static_cast<uint8_t>(p.eraseReport[0]));
            }
            schedule(Step::SendErase2, now + millis(settings_.eraseTimeMs));
            break;
        case Step::SendErase2:
            if (p.eraseReport[1] != kReportErased) {
                failStage(p.eraseReport[1]);
                break;
            }
            send(static_cast<uint8_t>(p.eraseReport[1]));
            // The sender starts once it has the report; nothing can arrive before then.
            state_ = State::Receiving;
            reader_.restart();
            streamCount_ = 0;
            bufferLevel_ = 0;
            drainedUntil_ = now;
            xoffSent_ = false;
            xoffHeld_ = false;
            lastStreamByte_ = txIdleAt();
            arm(kGap, lastStreamByte_ + millis(settings_.gapTimeoutMs));
            break;
        case Step::SendVerdict: {
            if (!expectedReady_[stage_]) {
                expectedFlash(payloads_[stage_], expected_[stage_]);
                expectedReady_[stage_] = true;
            }
            const bool matched = flash_ == expected_[stage_];
            seen_.flashMatched[stage_].push_back(matched);
            const int16_t verdict =
                p.verdict == kJudgeVerdict ? (matched ? kReportSuccess : kReportBadCrc) : p.verdict;
            if (verdict != kNoByte) {
                send(static_cast<uint8_t>(verdict));
            }
            state_ = State::Restarting;
            if (verdict != kReportSuccess) {
                restartStage_ = 0;
                afterTx(Step::Restart, millis(settings_.restartDelayMs));
            } else if (stage_ == 1) {
                afterTx(Step::Boot, millis(settings_.bootDelayMs));
            } else if (!settings_.restart) {
                state_ = State::Halted;
            } else {
                restartStage_ = 1;
                afterTx(Step::Restart, millis(settings_.restartDelayMs));
            }
            break;
        }
        case Step::Restart:
            stage_ = restartStage_;
            toWaitWake();
            break;
        case Step::Boot:
            state_ = State::CommandMode;
            setRate(operatorRate_, true);
            wakeMatched_ = 0;
            line_.clear();
            talkUntil_ = 0;
            talkIndex_ = 0;
            break;
    }
}

void ModemCore::onTimer() {
    for (;;) {
        const Picos now = transport_.now();
        int due = -1;
        for (int slot = 0; slot < kSlots; ++slot) {
            if (deadline_[slot] != kNever && deadline_[slot] <= now &&
                (due < 0 || deadline_[slot] < deadline_[due])) {
                due = slot;
            }
        }
        if (due < 0) {
            break;
        }
        deadline_[due] = kNever;
        switch (static_cast<Slot>(due)) {
            case kTx:
                startNextCharacter();
                break;
            case kStep: {
                const Step step = step_;
                step_ = Step::None;
                runStep(step);
                break;
            }
            case kFlow:
                flowTimer();
                break;
            case kGap:
                gapTimer();
                break;
            case kInband:
                if (state_ == State::Receiving) {
                    failStage(profile().inbandValue);
                }
                break;
            case kAnswer:
                answerTimer();
                break;
            case kTalk:
                talkTimer();
                break;
            case kSlots:
                break;
        }
    }
    requestedWake_ = kNever - 1;  // the transport's request has been used up
    updateWake();
}

void ModemCore::afterTx(Step step, Picos offset) {
    if (txQueue_.empty()) {
        schedule(step, std::max(transport_.now(), txBusyUntil_) + offset);
    } else {
        // Timed from when the last queued character really starts, not from a forecast.
        step_ = step;
        arm(kStep, kNever);
        afterTxOffset_ = offset;
        stepAfterTx_ = true;
    }
}

void ModemCore::schedule(Step step, Picos when) {
    stepAfterTx_ = false;
    step_ = step;
    arm(kStep, when);
}

void ModemCore::updateWake() {
    Picos earliest = kNever;
    for (const Picos when : deadline_) {
        if (when != kNever && (earliest == kNever || when < earliest)) {
            earliest = when;
        }
    }
    if (earliest != requestedWake_) {
        requestedWake_ = earliest;
        transport_.wakeAt(earliest);
    }
}

void ModemCore::send(uint8_t byte) {
    if (settings_.silence) {
        return;
    }
    txQueue_.push_back(byte);
    if (deadline_[kTx] != kNever) {
        return;  // the transmitter takes it after the characters before it
    }
    if (txBusyUntil_ <= transport_.now()) {
        startNextCharacter();
    } else {
        arm(kTx, txBusyUntil_);
    }
}

void ModemCore::send(const std::string& bytes) {
    for (const char c : bytes) {
        send(static_cast<uint8_t>(c));
    }
}

void ModemCore::startNextCharacter() {
    if (txQueue_.empty()) {
        return;
    }
    const uint8_t byte = lineNoise(txQueue_.front());
    txQueue_.pop_front();
    transport_.transmit(byte);
    txBusyUntil_ = transport_.now() + kFrameBits * bitTime();
    if (!txQueue_.empty()) {
        arm(kTx, txBusyUntil_);
    } else if (stepAfterTx_) {
        stepAfterTx_ = false;
        arm(kStep, txBusyUntil_ + afterTxOffset_);
    }
}

Picos ModemCore::txIdleAt() const {
    const Picos from = std::max(transport_.now(), txBusyUntil_);
    return from + static_cast<Picos>(txQueue_.size()) * kFrameBits * bitTime();
}

void ModemCore::setRate(int32_t rate, bool autobaud) {
    rate_ = rate;
    autobaud_ = autobaud;
    transport_.setRate(rate, autobaud);
}

Picos bitTimeAt(int32_t rate) {
    constexpr int32_t kTopRate = 115'200;
    if (rate > 0 && kTopRate % rate == 0) {
        return pc::bitTime(static_cast<uint16_t>(kTopRate / rate));
    }
    return rate > 0 ? pc::kPicosPerSecond / rate : 0;
}

Picos ModemCore::bitTime() const {
    return bitTimeAt(rate_);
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
