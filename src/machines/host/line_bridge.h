// A byte channel of the host (a tty, or the master side of a pty) joined to one end of a
// serial line of the PC model.
//
// Principles of operation:
// - Characters that reach this end of the line are handed to the host when their stop bit
//   has been sampled: the line's own timing paces what leaves for the host, one character
//   time after another.
// - Bytes the host delivers come in bursts; they are queued and put on the line one frame
//   after the other at the host side's rate when they were read, never faster than the line
//   could carry them, and never before the host's clock read them: a machine whose clock
//   has fallen behind the host's (catching up on time the host took from it) takes them in
//   at their own times, and what it answers is never early.
//   While the queue holds a few characters the channel is not read, so that the system's
//   buffer, not ours, holds a burst, and the far end's flow control acts on real backlog.
// - A character is put on the line only when the receiver at the other end can take it
//   (lineReceiverReady): a UART whose program has not yet read the last byte, because the
//   host let this process fall behind, gets the next one when the program has read it, so
//   a slow host slows the line rather than overrunning the UART.
// - In real time the machine's waits end on the channel (the host clock); in virtual time it
//   is polled once a tick.
// - The queue toward the host holds the line's bytes and, at their places among them, the
//   changes of rate the far side made (queueRateChange). Writing stops at a change until
//   the channel has sent what went before it, or until the time those bytes take and half a
//   second more has passed; then the host side takes the new rate (rateReached) and writing
//   goes on. So each byte leaves at the rate it was sent at, and one sent at the new rate
//   while the old one's bytes still drain waits for them. One timer of the bridge looks
//   again about as often as a character leaves; closing walks the queue in the same way.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "machines/host/byte_channel.h"
#include "machines/host/host_clock.h"
#include "machines/pc/line.h"
#include "machines/pc/machine.h"

namespace host {

class LineBridge : public pc::LineEndpoint, public HostWaitable {
  public:
    LineBridge(pc::Machine& machine, pc::SerialLine& line, HostClock& clock);
    ~LineBridge() override;
    LineBridge(const LineBridge&) = delete;
    LineBridge& operator=(const LineBridge&) = delete;

    // Starts serving `channel` (registered with the host clock); null stops. The channel stays
    // the caller's and must outlive the attachment.
    void attach(ByteChannel* channel);
    ByteChannel* attached() const { return channel_; }

    // The host side's rate and frame now: what it receives at and sends at.
    virtual pc::LineSetting hostSetting() const = 0;

    pc::LineSetting receiverSetting(const pc::LineSetting& /*sent*/) const override {
        return hostSetting();
    }
    void receive(uint8_t data, bool framingError, const pc::LineSetting& sent) override;

    HostHandle hostHandle() const override;
    HostHandle hostWriteHandle() const override;
    uint8_t hostInterest() const override;
    void hostBeforeWait() override;
    void hostReady(uint8_t ready) override;

    // Writes what is waiting for the host up to the next rate change, waiting for room if
    // `block`. Returns false when the channel is gone. A blocking flush gives up on what the
    // channel has not taken after a second without room.
    bool flushToHost(bool block);
    // What the line delivers from now on goes at `setting`: the change takes its place in the
    // queue toward the host after what has been delivered, and after the character the far
    // side is still sending until `sendingUntil` (the end of its stop bit), when that lies
    // ahead.
    void queueRateChange(const pc::LineSetting& setting, pc::Picos sendingUntil);
    // The setting what the line delivers now leaves the host side at: the last rate change
    // queued, else the host side's.
    pc::LineSetting queuedSetting() const {
        return rates_.empty() ? hostSetting() : rates_.back().setting;
    }
    // Rate changes queued (or waiting for the character before them) that have not yet been
    // reached.
    size_t ratesQueued() const { return rates_.size() + (deferred_ ? 1 : 0); }
    // The bytes a blocking flush gave up on.
    size_t untaken() const { return untaken_; }

    // Bytes waiting to be put on the line.
    size_t backlog() const { return pending_.size(); }
    // True once the channel has hung up or failed; nothing more is read or written.
    bool gone() const { return gone_; }
    // Whether the channel went, and how: when the host first saw it, the error it failed with
    // (0 for a hang-up), and the bytes written to it until then, of those that came from the
    // line since it was attached. Kept once the channel is detached, until another is.
    struct Loss {
        bool happened = false;
        pc::Picos at = 0;
        int error = 0;
        const char* step = "";  // the call that found it, as wentAway() is told
        uint64_t written = 0;
        // What it was, in words: "hung up (reading: Input/output error)", or "failed (...)"
        // for an error that does not say the device is gone.
        std::string said() const;
    };
    const Loss& loss() const { return loss_; }

    // How many bytes may wait to be put on the line before the channel is left unread.
    // A far end that measures what crosses the channel (the standalone modem) reads
    // everything at once, so that nothing it counts waits in the kernel.
    void setReadLimit(size_t limit) { readLimit_ = limit; }
    // The most bytes read from the channel after an XOFF had been written to it and before
    // the XON that followed: what the other side sent after the XOFF reached it, plus what
    // was crossing at that moment. What already waited in the channel to be read when the
    // XOFF was written (this side late to read it) was sent before and is not counted.
    uint32_t mostReadAfterXoff() const { return clamped(mostReadAfterXoff_); }
    // The bytes read after the last write to the channel, counted in the same way: what the
    // other side sent after the last byte this side sent reached it.
    uint32_t readAfterLastWrite() const { return clamped(readAfterWrite_); }

  protected:
    // A character arrived from the line; the default queues it for the channel, which
    // gets what is queued each time the machine looks at the host (at most a millisecond
    // later), in one write rather than one per character.
    virtual void toHost(uint8_t data, bool framingError);
    // A byte from the host is put on the line now; for tracing.
    virtual void toLine(uint8_t data, const pc::LineSetting& setting);
    // Whether the receiver at the line's other end can take the next character now; a
    // character waits while it cannot, and resumeSending() sends it once it can.
    virtual bool lineReceiverReady() const { return true; }
    // The setting a byte goes on the line with: by default the host side's when it was read
    // (`whenRead`), as a far end that changes rate only after what it wrote has been read
    // leaves it; a side whose own UART judges what arrives takes its setting now instead.
    virtual pc::LineSetting deliverySetting(const pc::LineSetting& whenRead) const {
        return whenRead;
    }
    // The next character starts a character time after the receiver took the last, as the
    // far end's next answer would (the program may first set the rate it comes at).
    void resumeSending();
    // A rate change has been reached: what went before it has left the channel, or did not
    // within its bound. The host side takes `setting` now.
    virtual void rateReached(const pc::LineSetting& /*setting*/) {}
    // Bytes written to the channel that have not left it yet; 0 where that cannot be told.
    virtual size_t outputQueued() const { return 0; }
    // While closing: waits at most `millis` for what was written to leave the channel.
    virtual void waitForOutput(int32_t /*millis*/) {}
    // The channel hung up (`error` 0) or failed with `error` in `step` ("writing", "reading",
    // ...): called once, when the host first sees it.
    virtual void wentAway(int /*error*/, const char* /*step*/) {}
    void markGone(int error, const char* step) {
        if (!gone_) {
            gone_ = true;
            loss_ = Loss{true, machine_.now(), error, step, written_};
            wentAway(error, step);
        }
    }

    pc::Machine& machine_;
    pc::SerialLine& line_;
    HostClock& clock_;

  private:
    void sendNext();
    // Bytes of toHost_ before the first rate change: what may be written now.
    size_t writable() const {
        return rates_.empty() ? toHost_.size() : static_cast<size_t>(rates_.front().at - taken_);
    }
    // Takes `count` bytes off the front of toHost_, written or dropped.
    void takeToHost(size_t count);
    // Puts a rate change at the end of the queue.
    void placeRateChange(const pc::LineSetting& setting);
    // Writes up to the next rate change and takes every change whose bytes have left or whose
    // bound has passed; the timer's work, and what a new change starts.
    void advanceRates();
    // Takes the first rate change: the host side goes to its setting.
    void reachRate();
    // Writes everything out before the channel goes, each rate change within its bound.
    void finishToHost();

    ByteChannel* channel_ = nullptr;
    bool gone_ = false;
    bool registered_ = false;
    // A byte from the host with the setting it came at and when it was read.
    struct Pending {
        uint8_t data;
        pc::LineSetting setting;
        pc::Picos arrived;
    };
    std::deque<Pending> pending_;
    // The queue toward the host: the bytes, and the rate changes at their places among them
    // (each before the byte whose count since the channel was attached is `at`).
    std::vector<uint8_t> toHost_;
    uint64_t taken_ = 0;    // bytes taken off the front of toHost_ (written or dropped)
    uint64_t written_ = 0;  // of them, written to the channel
    Loss loss_;
    struct RateChange {
        uint64_t at;
        pc::LineSetting setting;
        pc::Picos bound;  // the setting is taken by then, drained or not
    };
    std::deque<RateChange> rates_;
    // A change made while the far side's last character was still on the line: it is placed
    // once that character has arrived.
    bool deferred_ = false;
    pc::LineSetting deferredSetting_;
    pc::Picos deferredUntil_ = 0;
    pc::EventTimer rateTimer_;
    pc::EventTimer pacer_;
    bool sending_ = false;
    size_t readLimit_;
    static uint32_t clamped(int64_t count) {
        return count <= 0 ? 0u : count >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
    }

    bool xoffWritten_ = false;
    // Bytes read since, less what waited to be read at the time.
    int64_t readAfterXoff_ = 0;
    int64_t mostReadAfterXoff_ = 0;
    int64_t readAfterWrite_ = 0;
    size_t untaken_ = 0;
};

}  // namespace host
