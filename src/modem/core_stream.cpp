// Receiving an image: the receive buffer drained at the flash write rate, XOFF/XON at its marks,
// the record and gap checks.

#include "modem/core.h"
#include "modem/core_internal.h"

namespace modem {

using namespace detail;

// The receive buffer is only a level: the record reader gets each accepted byte on arrival, while
// the level decides the flow control and how long the verdict waits.
void ModemCore::streamByte(uint8_t byte) {
    const StageProfile& p = profile();
    const Picos now = machine_.now();
    if (seen_.streams[stage_].size() < kKeptStreamBytes) {
        seen_.streams[stage_].push_back(byte);
    }
    ++seen_.streamBytes[stage_];
    ++streamCount_;
    lastStreamByte_ = now;
    // The equality makes the fault fire once per count. With no delay the stage fails here, before
    // this byte reaches the buffer or the reader.
    if (p.inbandValue != kNoByte && streamCount_ == p.inbandAfter) {
        if (p.inbandDelayMs == 0) {
            failStage(p.inbandValue);
            return;
        }
        inbandTimer_.arm(now + millis(p.inbandDelayMs));
    }
    // While xoffHeld_ is set, flowTimer() sends no XON and the high-water mark sends no second
    // XOFF.
    if (p.xoffHoldAfter != 0 && streamCount_ == p.xoffHoldAfter) {
        send(kXoff);
        ++seen_.xoffsSent;
        xoffHeld_ = true;
    }
    drainBuffer();
    // The level was just brought up to date. A byte that still finds the buffer full is counted
    // and recorded but never reaches the reader.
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
        // The timer is set for when the low mark is reached: with 100 bytes held and a low mark of
        // 20, that is 80 flash-byte times after drainedUntil_.
        flowTimer_.arm(drainedUntil_ + (bufferLevel_ - settings_.lowWater) * picosPerFlashByte_);
    }
    switch (reader_.feed(byte)) {
        case RecordReader::Result::BadChecksum:
        case RecordReader::Result::BadRecord:
            failStage(kReportLineChecksum);
            return;
        case RecordReader::Result::EndOfFile:
            state_ = State::Verifying;
            flowTimer_.cancel();
            gapTimer_.cancel();
            inbandTimer_.cancel();
            // The verdict waits until the bytes still buffered have drained, and then for the
            // verify time.
            schedule(Step::SendVerdict, drainedUntil_ + bufferLevel_ * picosPerFlashByte_ +
                                            millis(settings_.verifyTimeMs));
            return;
        default:
            return;
    }
}

void ModemCore::drainBuffer() {
    const Picos now = machine_.now();
    // Time spent empty must not count towards draining the next byte.
    if (bufferLevel_ == 0) {
        drainedUntil_ = now;
        return;
    }
    // Only whole bytes drain, and the remainder carries over: at 100 ps a byte, 250 ps drain 2
    // bytes and move drainedUntil_ by 200, leaving 50 for the next call.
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
    // Bytes that arrived after the XOFF put the low mark off, so the timer is set again.
    if (bufferLevel_ > settings_.lowWater) {
        flowTimer_.arm(drainedUntil_ + (bufferLevel_ - settings_.lowWater) * picosPerFlashByte_);
        return;
    }
    xoffSent_ = false;
    if (!xoffHeld_) {
        send(kXon);
        ++seen_.xonsSent;
        // The sender was told to stop: its gap counts from the XON.
        lastStreamByte_ = now();
    }
}

void ModemCore::gapTimer() {
    const Picos now = machine_.now();
    const Picos gap = millis(settings_.gapTimeoutMs);
    // Silence is expected while the sender is held off, so a whole new gap is allowed.
    if (xoffSent_ || xoffHeld_) {
        gapTimer_.arm(now + gap);
    } else if (now - lastStreamByte_ >= gap) {
        failStage(kReportGapTimeout);
    } else {
        // Bytes only update lastStreamByte_, and the timer catches up here: with a gap of 100 ms
        // and the last byte at 70, a check at 100 moves to 170.
        gapTimer_.arm(lastStreamByte_ + gap);
    }
}

void ModemCore::failStage(int16_t report) {
    if (report != kNoByte) {
        send(static_cast<uint8_t>(report));
    }
    state_ = State::Restarting;
    flowTimer_.cancel();
    gapTimer_.cancel();
    inbandTimer_.cancel();
    restartStage_ = 0;
    afterTx(Step::Restart, millis(settings_.restartDelayMs));
}

}  // namespace modem
