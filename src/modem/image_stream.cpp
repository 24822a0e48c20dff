#include "modem/image_stream.h"

#include <utility>

namespace modem {

namespace {

// What the observations keep of each stage's stream bytes; past this only the count goes on.
constexpr size_t kKeptStreamBytes = 8u << 20;

}  // namespace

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

void ImageStream::receive(uint8_t byte) {
    const StageProfile& p = *profile_;
    const Picos now = machine_.now();
    if (seen_.streams[stage_].size() < kKeptStreamBytes) {
        seen_.streams[stage_].push_back(byte);
    }
    ++seen_.streamBytes[stage_];
    ++count_;
    lastByte_ = now;
    if (p.inbandValue != kNoByte && count_ == p.inbandAfter) {
        if (p.inbandDelayMs == 0) {
            failed_(p.inbandValue);
            return;
        }
        inbandTimer_.arm(now + millis(p.inbandDelayMs));
    }
    if (p.xoffHoldAfter != 0 && count_ == p.xoffHoldAfter) {
        transmitter_.send(kXoff);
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
            transmitter_.send(kXoff);
            ++seen_.xoffsSent;
        }
        xoffSent_ = true;
        flowTimer_.arm(drainedUntil_ + (bufferLevel_ - settings_.lowWater) * picosPerFlashByte_);
    }
    switch (reader_.feed(byte)) {
        case RecordReader::Result::BadChecksum:
        case RecordReader::Result::BadRecord:
            failed_(kReportLineChecksum);
            return;
        case RecordReader::Result::EndOfFile:
            stop();
            ended_(drainedUntil_ + bufferLevel_ * picosPerFlashByte_ +
                   millis(settings_.verifyTimeMs));
            return;
        default:
            return;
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

void ImageStream::drainBuffer() {
    const Picos now = machine_.now();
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

void ImageStream::flowTimer() {
    drainBuffer();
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
