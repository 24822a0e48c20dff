// The modem core's spine: construction, the received-byte dispatch and the timed steps that
// hand the run from one part to the next.
#include "modem/core.h"

#include <algorithm>

namespace modem {

ModemCore::ModemCore(pc::Machine& machine, const Settings& settings, Transport& transport,
                     Payload loader, Payload modemCode)
    : machine_(machine),
      settings_(settings),
      noise_(settings_, seen_),
      tx_(machine, settings_, transport, noise_, seen_,
          [this](Picos idleAt) { lastCharacterStarted(idleAt); }),
      stepTimer_(machine, [this] { stepTimer(); }),
      handshake_(tx_, seen_),
      stream_(
          machine, settings_, tx_, seen_, loader, modemCode,
          [this](int16_t report) { failStage(report); },
          [this](Picos judgeAt) {
              // Verifying has no case in crossNoiseAndTake, so bytes that arrive between the end
              // of the stream and the verdict are dropped.
              state_ = State::Verifying;
              schedule(Step::SendVerdict, judgeAt);
          }),
      command_(machine, settings_, tx_, seen_) {}

void ModemCore::start() {
    if (settings_.silence) {
        state_ = State::Halted;
        return;
    }
    stage_ = 0;
    toWaitWake();
}

// Runs start() first for its silence check and clean handshake state, then takes the Boot step
// directly. operatorRate_ must be set before that step, which puts the transmitter on it.
void ModemCore::startInCommandMode(int32_t rate) {
    start();
    if (state_ == State::Halted) {
        return;
    }
    stage_ = 1;
    operatorRate_ = rate;
    runStep(Step::Boot);
}

// The common way back from a finished, refused or abandoned exchange. It clears both forms of
// pending step, the armed timer and the one waiting on the transmitter, so that no old step fires
// into the new wait. Until a rate is known, operatorRate_ is 0 and kEchoRate serves.
void ModemCore::toWaitWake() {
    state_ = State::WaitWake;
    handshake_.restart();
    step_ = Step::None;
    stepAfterTx_ = false;
    stepTimer_.cancel();
    tx_.setRate(operatorRate_ != 0 ? operatorRate_ : kEchoRate, true);
}

void ModemCore::crossNoiseAndTake(uint8_t byte, bool framingError, int32_t rate) {
    // Noise is applied before the state is looked at, so a byte that the current state ignores
    // still passes through it.
    byte = noise_.apply(byte);
    switch (state_) {
        case State::WaitWake:
            if (!framingError && handshake_.wake(byte, rate)) {
                keep(seen_.wakesAt, now());
                woke();
            }
            break;
        case State::WaitSync:
            if (handshake_.sync(byte, framingError, rate)) {
                if (!profile().echo) {
                    toWaitWake();
                    break;
                }
                state_ = State::Echoing;
                schedule(Step::SendEcho, now() + millis(profile().echoDelayMs));
            }
            break;
        case State::WaitGo:
            waitGo(byte);
            break;
        case State::Receiving:
            stream_.receive(byte);
            break;
        case State::CommandMode:
            // The rate is followed before the byte is handled, so that an echo sent by receive()
            // already goes out at the caller's rate.
            command_.follow(rate);
            if (handshake_.wake(byte, rate)) {
                woke();
            } else {
                command_.receive(byte);
            }
            break;
        default:
            // Busy sending, erasing, judging or restarting: a real modem's receiver is not
            // listened to then either.
            break;
    }
}

void ModemCore::woke() {
    if (state_ == State::CommandMode) {
        // A new download: the modem code hands over to the boot loader.
        stage_ = 0;
        // Held answers and the talker must stop here, or their characters would mix with the
        // handshake's.
        command_.end();
    }
    operatorRate_ = handshake_.wakeRate();
    if (!profile().ack) {
        state_ = State::WaitWake;
        return;
    }
    state_ = State::Acking;
    tx_.setRate(operatorRate_, false);
    schedule(Step::SendAck, now() + millis(settings_.ackDelayMs));
}

// An incomplete go leaves the GiveUp step running, so a sender that stops halfway still sends the
// modem back to waiting for a wake. An accepted go replaces that step with SendErase1.
void ModemCore::waitGo(uint8_t byte) {
    switch (handshake_.go(byte, stage_)) {
        case Handshake::Go::Incomplete:
            return;
        case Handshake::Go::Refused:
            toWaitWake();
            return;
        case Handshake::Go::Loader:
            stage_ = 0;
            break;
        case Handshake::Go::ModemCode:
            stage_ = 1;
            break;
    }
    state_ = State::Erasing;
    schedule(Step::SendErase1, now() + millis(settings_.eraseDelayMs));
}

void ModemCore::runStep(Step step) {
    const StageProfile& p = profile();
    const Picos now = machine_.now();
    switch (step) {
        case Step::None:
            break;
        case Step::SendAck:
            handshake_.ack(p);
            // The program answers the ack as soon as it has sampled its stop bit, so the
            // receiver must be at 19,200 bit/s by then: switch as the stop bit begins. The
            // character in flight keeps the rate it started with.
            afterTx(Step::ToSyncRate, -tx_.bitTime());
            break;
        case Step::ToSyncRate:
            handshake_.listenForSync();
            state_ = State::WaitSync;
            // The time limit sits in the single step slot: a sync that arrives in time schedules
            // SendEcho over it, and no separate cancel is needed.
            schedule(Step::GiveUp, now + millis(settings_.handshakeGiveUpMs));
            break;
        case Step::GiveUp:
            toWaitWake();
            break;
        case Step::SendEcho:
            handshake_.echo(p);
            afterTx(Step::SendIdentity, millis(settings_.identityDelayMs));
            break;
        case Step::SendIdentity:
            handshake_.identity(p, operatorRate_);
            // The state changes while the identity may still be going out, so an early go is
            // taken; the time limit, though, counts from the end of the identity.
            state_ = State::WaitGo;
            afterTx(Step::GiveUp, millis(settings_.handshakeGiveUpMs));
            break;
        case Step::SendErase1:
            if (!p.eraseReports) {
                toWaitWake();
                break;
            }
            stream_.erase();
            if (p.eraseReport[0] != kNoByte) {
                tx_.send(static_cast<uint8_t>(p.eraseReport[0]));
            }
            schedule(Step::SendErase2, now + millis(settings_.eraseTimeMs));
            break;
        case Step::SendErase2:
            // Any other second report ends the stage before data is accepted. failStage sends that
            // report, or nothing when it is kNoByte.
            if (p.eraseReport[1] != kReportErased) {
                failStage(p.eraseReport[1]);
                break;
            }
            tx_.send(static_cast<uint8_t>(p.eraseReport[1]));
            // The sender starts once it has the report; nothing can arrive before then.
            state_ = State::Receiving;
            stream_.begin(stage_, p, tx_.idleAt());
            break;
        case Step::SendVerdict:
            sendVerdict();
            break;
        case Step::Restart:
            // sendVerdict or failStage chose this stage when it scheduled the restart: 1 after an
            // accepted loader, otherwise 0.
            stage_ = restartStage_;
            toWaitWake();
            break;
        case Step::Boot:
            state_ = State::CommandMode;
            // The transmitter returns to the rate of the wake, or to the one given to
            // startInCommandMode.
            tx_.setRate(operatorRate_, true);
            handshake_.restart();
            command_.begin();
            break;
    }
}

// Picks the next step from the verdict in force, not from the check itself: a profile with a fixed
// success goes on even when judge() found a mismatch. With kNoByte nothing is sent and the run
// restarts at stage 0, as after a bad CRC. Success at stage 1 boots the modem code; at stage 0 it
// restarts into stage 1, or halts if restarts are off.
void ModemCore::sendVerdict() {
    const StageProfile& p = profile();
    const bool matched = stream_.judge(stage_);
    const int16_t verdict =
        p.verdict == kJudgeVerdict ? (matched ? kReportSuccess : kReportBadCrc) : p.verdict;
    if (verdict != kNoByte) {
        tx_.send(static_cast<uint8_t>(verdict));
        keep(seen_.verdictsAt, now());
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
}

// Reached from the stream's callback and from the erase step. The stream is stopped so that it
// takes no further part, and the restart waits until the report has left the line.
void ModemCore::failStage(int16_t report) {
    if (report != kNoByte) {
        tx_.send(static_cast<uint8_t>(report));
    }
    state_ = State::Restarting;
    stream_.stop();
    restartStage_ = 0;
    afterTx(Step::Restart, millis(settings_.restartDelayMs));
}

void ModemCore::stepTimer() {
    const Step step = step_;
    // Cleared before the step runs, because runStep usually stores the next step here and clearing
    // afterwards would lose it.
    step_ = Step::None;
    runStep(step);
}

// Runs a step at an offset from the end of transmission. With nothing queued that end is known: a
// line busy for 5 ms more and an offset of 20 ms give 25 ms from now. Otherwise the step is parked
// until lastCharacterStarted arms the timer. The offset may be negative, as after the ack, to act
// before the last character ends.
void ModemCore::afterTx(Step step, Picos offset) {
    if (!tx_.pending()) {
        schedule(step, std::max(now(), tx_.busyUntil()) + offset);
    } else {
        // Timed from when the last queued character really starts, not from a forecast.
        step_ = step;
        stepTimer_.cancel();
        afterTxOffset_ = offset;
        stepAfterTx_ = true;
    }
}

void ModemCore::lastCharacterStarted(Picos idleAt) {
    // Characters sent with no step parked, such as command echoes, must leave the timer alone.
    if (stepAfterTx_) {
        stepAfterTx_ = false;
        stepTimer_.arm(idleAt + afterTxOffset_);
    }
}

// There is one step at a time, so a new one replaces whatever was pending. Dropping stepAfterTx_
// keeps a character still queued from moving the timer to another moment.
void ModemCore::schedule(Step step, Picos when) {
    stepAfterTx_ = false;
    step_ = step;
    stepTimer_.arm(when);
}

}  // namespace modem
