// The modem core's spine: construction, the received-byte dispatch and the timed steps.
#include "modem/core.h"

#include <algorithm>

#include "modem/core_internal.h"

namespace modem {

using namespace detail;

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

void ModemCore::runStep(Step step) {
    const StageProfile& p = profile();
    const Picos now = transport_.now();
    switch (step) {
        case Step::None:
            break;
        case Step::SendAck:
            flood(p.floodBytes);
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
            keep(seen_.flashMatched[stage_], matched);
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
    if (!txPending()) {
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

}  // namespace modem
