/*
 * Plays the receive buffer and the flash writer as arithmetic on time: the buffer's level is
 * worked out afresh only when a byte arrives or the flow timer fires. begin() has to come before
 * the first byte, since the profile pointer is null until then. A stream then leaves through
 * failed_ or ended_, while three timers watch the XON point, silence on the line and a delayed
 * in-band byte.
 */
#include "modem/image_stream.h"

#include <utility>

namespace modem {

ImageStream::ImageStream(pc::Machine& machine, const Settings& settings, Transmitter& transmitter,
                         Observations& seen, Payload loader, Payload modemCode,
                         std::function<void(int16_t)> failed, std::function<void(Picos)> ended)
    : machine_(machine),
      settings_(settings),
      transmitter_(transmitter),
      seen_(seen),
      payloads_{loader, modemCode},
      failed_(std::move(failed)),
      ended_(std::move(ended)),
      picosPerFlashByte_(pc::kPicosPerSecond / settings.flashRate),
      flowTimer_(machine, [this] { flowTimer(); }),
      gapTimer_(machine, [this] { gapTimer(); }),
      inbandTimer_(machine, [this] { inbandTimer(); }) {}

// Keeps only the address of `profile`, so it has to outlive the stream. The flash is left as it
// is; erase() is a separate call.
void ImageStream::begin(int stage, const StageProfile& profile, Picos lastSent) {
    receiving_ = true;
    stage_ = stage;
    profile_ = &profile;
    reader_.restart();
    count_ = 0;
    bufferLevel_ = 0;
    drainedUntil_ = now();
    xoffSent_ = false;
    xoffHeld_ = false;
    lastByte_ = lastSent;
    gapTimer_.arm(lastByte_ + millis(settings_.gapTimeoutMs));
}

// receive() has counted the byte but not yet buffered it, so returning true also drops that byte
// from the buffer and the record reader.
bool ImageStream::countReached(Picos now) {
    const StageProfile& p = *profile_;
    if (p.inbandValue != kNoByte && count_ == p.inbandAfter) {
        if (p.inbandDelayMs == 0) {
            failed_(p.inbandValue);
            return true;
        }
        inbandTimer_.arm(now + millis(p.inbandDelayMs));
    }
    if (p.xoffHoldAfter != 0 && count_ == p.xoffHoldAfter) {
        transmitter_.send(kXoff);
        ++seen_.xoffsSent;
        xoffHeld_ = true;
    }
    return false;
}

void ImageStream::bufferHigh() {
    if (!xoffHeld_) {
        transmitter_.send(kXoff);
        ++seen_.xoffsSent;
    }
    // Set even when a held XOFF made a second one needless; otherwise receive() would come back
    // here for every byte above the mark.
    xoffSent_ = true;
    // At 20,000 bytes a second a flash byte takes 50,000,000 ps, so 1,000 bytes above the low mark
    // put the timer 50 ms after drainedUntil_.
    flowTimer_.arm(drainedUntil_ + (bufferLevel_ - settings_.lowWater) * picosPerFlashByte_);
}

void ImageStream::recordEnded(RecordReader::Result result) {
    if (result == RecordReader::Result::EndOfFile) {
        stop();
        // The verdict waits for the bytes still buffered to reach flash, and then for the verify
        // time.
        ended_(drainedUntil_ + bufferLevel_ * picosPerFlashByte_ + millis(settings_.verifyTimeMs));
    } else {
        failed_(kReportLineChecksum);
    }
}

void ImageStream::stop() {
    receiving_ = false;
    flowTimer_.cancel();
    gapTimer_.cancel();
    inbandTimer_.cancel();
}

bool ImageStream::judge(int stage) {
    if (!expectedReady_[stage]) {
        expectedFlash(payloads_[stage], expected_[stage]);
        expectedReady_[stage] = true;
    }
    const bool matched = flash_ == expected_[stage];
    keep(seen_.flashMatched[stage], matched);
    return matched;
}

void ImageStream::flowTimer() {
    drainBuffer(now());
    // Bytes that arrived after the XOFF have lengthened the drain, so the timer goes round again
    // for the rest.
    if (bufferLevel_ > settings_.lowWater) {
        flowTimer_.arm(drainedUntil_ + (bufferLevel_ - settings_.lowWater) * picosPerFlashByte_);
        return;
    }
    xoffSent_ = false;
    if (!xoffHeld_) {
        transmitter_.send(kXon);
        ++seen_.xonsSent;
        // The sender was told to stop: its gap counts from the XON.
        lastByte_ = now();
    }
}

// Bytes only update lastByte_ and never re-arm this timer. With a 2,000 ms gap and a last byte
// 1,500 ms after arming, it fires at 2,000, finds 500 ms of silence and re-arms for 3,500.
void ImageStream::gapTimer() {
    const Picos now = machine_.now();
    const Picos gap = millis(settings_.gapTimeoutMs);
    if (xoffSent_ || xoffHeld_) {
        gapTimer_.arm(now + gap);
    } else if (now - lastByte_ >= gap) {
        failed_(kReportGapTimeout);
    } else {
        gapTimer_.arm(lastByte_ + gap);
    }
}

void ImageStream::inbandTimer() {
    if (receiving_) {
        failed_(profile_->inbandValue);
    }
}

}  // namespace modem
