// Receiving an image: the loader's or the modem code's records arrive into a receive buffer
// that drains into flash at the flash write rate. The modem sends XOFF at the buffer's
// high-water mark and XON once it has drained to the low one, checks each record's checksum
// (24) and the gap between bytes (26), and injects the profile's in-band byte and held XOFF.
// After the end-of-file record it judges the flash against the stage's payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "machines/pc/machine.h"
#include "modem/clock.h"
#include "modem/flash.h"
#include "modem/observations.h"
#include "modem/settings.h"
#include "modem/transmitter.h"

namespace modem {

class ImageStream {
  public:
    // `failed` gets the report that ends a stream early (kNoByte: end it without one), `ended`
    // the time at which the flash is judged after the end-of-file record. Either ends the
    // stream.
    ImageStream(pc::Machine& machine, const Settings& settings, Transmitter& transmitter,
                Observations& seen, Payload loader, Payload modemCode,
                std::function<void(int16_t)> failed, std::function<void(Picos)> ended);

    void erase() { flash_.erase(); }
    // The stream of `stage` (0 the loader, 1 the modem code) begins: its first byte is timed
    // from `lastSent`, when the line falls idle after the modem's report.
    void begin(int stage, const StageProfile& profile, Picos lastSent);
    // A byte of the stream has arrived.
    void receive(uint8_t byte) {
        const Picos now = machine_.now();
        std::vector<uint8_t>& kept = seen_.streams[stage_];
        if (kept.size() < kKeptStreamBytes) {
            kept.push_back(byte);
        }
        ++seen_.streamBytes[stage_];
        ++count_;
        lastByte_ = now;
        if ((count_ == profile_->inbandAfter || count_ == profile_->xoffHoldAfter) &&
            countReached(now)) {
            return;
        }
        drainBuffer(now);
        if (bufferLevel_ >= settings_.rxBuffer) {
            ++seen_.bufferOverruns;
            return;
        }
        ++bufferLevel_;
        if (!xoffSent_ && bufferLevel_ >= settings_.highWater) {
            bufferHigh();
        }
        const RecordReader::Result result = reader_.feed(byte);
        if (result != RecordReader::Result::Incomplete && result != RecordReader::Result::Record) {
            recordEnded(result);
        }
    }
    // Ends the stream where it is.
    void stop();
    // Whether the flash holds what the payload of `stage` puts there; each verdict is
    // observed.
    bool judge(int stage);

    const Flash& flash() const { return flash_; }

  private:
    // What the observations keep of each stage's stream bytes; past this only the count goes
    // on.
    static constexpr size_t kKeptStreamBytes = 8u << 20;

    // The stream's count has reached that of the profile's in-band byte or held XOFF: true
    // when the stream has ended.
    bool countReached(Picos now);
    // The buffer has filled to its high-water mark.
    void bufferHigh();
    // A record ended the stream: the end-of-file record, or a bad one.
    void recordEnded(RecordReader::Result result);
    // What has gone to flash by `now` leaves the buffer.
    void drainBuffer(Picos now) {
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
    void flowTimer();
    void gapTimer();
    void inbandTimer();
    Picos now() const { return machine_.now(); }

    pc::Machine& machine_;
    const Settings& settings_;
    Transmitter& transmitter_;
    Observations& seen_;
    Payload payloads_[2];
    std::function<void(int16_t)> failed_;
    std::function<void(Picos)> ended_;

    Flash flash_;
    Flash expected_[2];  // what each stage's payload puts in flash, made when first needed
    bool expectedReady_[2] = {false, false};
    RecordReader reader_{flash_};

    bool receiving_ = false;
    int stage_ = 0;
    const StageProfile* profile_ = nullptr;
    uint32_t count_ = 0;
    uint32_t bufferLevel_ = 0;
    Picos drainedUntil_ = 0;
    const Picos picosPerFlashByte_;
    bool xoffSent_ = false;
    bool xoffHeld_ = false;
    Picos lastByte_ = 0;

    pc::EventTimer flowTimer_;
    pc::EventTimer gapTimer_;
    pc::EventTimer inbandTimer_;
};

}  // namespace modem
