// The modem core's spine: construction, the received-byte dispatch and the timed steps.
#include "modem/core.h"

#include <algorithm>

#include "modem/core_internal.h"

namespace modem {

using namespace detail;

ModemCore::ModemCore(pc::Machine& machine, const Settings& settings, Transport& transport,
                     Payload loader, Payload modemCode)
    : machine_(machine),
      settings_(settings),
      transport_(transport),
      payloads_{loader, modemCode},
      txTimer_(machine, [this] { startNextCharacter(); }),
      stepTimer_(machine, [this] { stepTimer(); }),
      flowTimer_(machine, [this] { flowTimer(); }),
      gapTimer_(machine, [this] { gapTimer(); }),
      inbandTimer_(machine, [this] { inbandTimer(); }),
      answerTimer_(machine, [this] { answerTimer(); }),
      talkTimer_(machine, [this] { talkTimer(); }),
      picosPerFlashByte_(pc::kPicosPerSecond / settings.flashRate),
      noise_(settings.seed * 0x9E3779B97F4A7C15ull + 1) {}

void ModemCore::start() {
    if (settings_.silence) {
        state_ = State::Halted;
        return;
    }
    stage_ = 0;
    toWaitWake();
}

void ModemCore::startInCommandMode(int32_t rate) {
    start();
    if (state_ == State::Halted) {
        return;
    }
    stage_ = 1;
    operatorRate_ = rate;
    runStep(Step::Boot);
}

void ModemCore::toWaitWake() {
    state_ = State::WaitWake;
    wakeMatched_ = 0;
    step_ = Step::None;
    stepAfterTx_ = false;
    stepTimer_.cancel();
    setRate(operatorRate_ != 0 ? operatorRate_ : kEchoRate, true);
}

void ModemCore::receive(uint8_t byte, bool framingError, int32_t rate) {
    ++seen_.bytesReceived;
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
}

void ModemCore::runStep(Step step) {
    const StageProfile& p = profile();
    const Picos now = machine_.now();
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
            gapTimer_.arm(lastStreamByte_ + millis(settings_.gapTimeoutMs));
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

void ModemCore::stepTimer() {
    const Step step = step_;
    step_ = Step::None;
    runStep(step);
}

void ModemCore::inbandTimer() {
    if (state_ == State::Receiving) {
        failStage(profile().inbandValue);
    }
}

void ModemCore::afterTx(Step step, Picos offset) {
    if (!txPending()) {
        schedule(step, std::max(now(), txBusyUntil_) + offset);
    } else {
        // Timed from when the last queued character really starts, not from a forecast.
        step_ = step;
        stepTimer_.cancel();
        afterTxOffset_ = offset;
        stepAfterTx_ = true;
    }
}

void ModemCore::schedule(Step step, Picos when) {
    stepAfterTx_ = false;
    step_ = step;
    stepTimer_.arm(when);
}

}  // namespace modem
