// A host file descriptor (a tty, or the master side of a pty) joined to one end of a serial
// line of the PC model.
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
//   While the queue holds a few characters the descriptor is not read, so that the kernel's
//   buffer, not ours, holds a burst, and the far end's flow control acts on real backlog.
// - A character is put on the line only when the receiver at the other end can take it
//   (lineReceiverReady): a UART whose program has not yet read the last byte, because the
//   host let this process fall behind, gets the next one when the program has read it, so
//   a slow host slows the line rather than overrunning the UART.
// - In real time the machine's waits end on the descriptor (HostRealTime); in virtual time it
//   is polled once a tick.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "machines/host/posix/real_time.h"
#include "machines/pc/line.h"
#include "machines/pc/machine.h"

namespace host {

class LineBridge : public pc::LineEndpoint, public HostWaitable {
  public:
    LineBridge(pc::Machine& machine, pc::SerialLine& line);
    ~LineBridge() override;
    LineBridge(const LineBridge&) = delete;
    LineBridge& operator=(const LineBridge&) = delete;

    // Starts serving `fd` (registered with the machine); -1 stops. The descriptor stays the
    // caller's.
    void attachFd(int fd);
    int attachedFd() const { return fd_; }

    // The host side's rate and frame now: what it receives at and sends at.
    virtual pc::LineSetting hostSetting() const = 0;

    pc::LineSetting receiverSetting(const pc::LineSetting& /*sent*/) const override {
        return hostSetting();
    }
    void receive(uint8_t data, bool framingError, const pc::LineSetting& sent) override;

    int hostFd() const override { return fd_; }
    short hostEvents() const override;
    void hostBeforeWait() override;
    void hostReady(short revents) override;

    // Writes what is waiting for the host, waiting for room if `block`. Returns false when
    // the descriptor is gone. A blocking flush gives up on what the descriptor has not taken
    // after a second without room.
    bool flushToHost(bool block);
    // The bytes a blocking flush gave up on.
    size_t untaken() const { return untaken_; }

    // Bytes waiting to be put on the line.
    size_t backlog() const { return pending_.size(); }
    // True once the descriptor has hung up or failed; nothing more is read or written.
    bool gone() const { return gone_; }

    // How many bytes may wait to be put on the line before the descriptor is left unread.
    // A far end that measures what crosses the descriptor (the standalone modem) reads
    // everything at once, so that nothing it counts waits in the kernel.
    void setReadLimit(size_t limit) { readLimit_ = limit; }
    // The most bytes read from the descriptor after an XOFF had been written to it and before
    // the XON that followed: what the other side sent after the XOFF reached it, plus what
    // was crossing at that moment.
    uint32_t mostReadAfterXoff() const { return mostReadAfterXoff_; }

  protected:
    // A character arrived from the line; the default queues it for the descriptor, which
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
    // The descriptor hung up (`error` 0) or failed with `error`: called once, when the host
    // first sees it.
    virtual void wentAway(int /*error*/) {}
    void markGone(int error) {
        if (!gone_) {
            gone_ = true;
            wentAway(error);
        }
    }

    pc::Machine& machine_;
    pc::SerialLine& line_;

  private:
    void sendNext();

    int fd_ = -1;
    bool gone_ = false;
    bool registered_ = false;
    // A byte from the host with the setting it came at and when it was read.
    struct Pending {
        uint8_t data;
        pc::LineSetting setting;
        pc::Picos arrived;
    };
    std::deque<Pending> pending_;
    std::vector<uint8_t> toHost_;
    pc::EventTimer pacer_;
    bool sending_ = false;
    size_t readLimit_;
    bool xoffWritten_ = false;
    uint32_t readAfterXoff_ = 0;
    uint32_t mostReadAfterXoff_ = 0;
    size_t untaken_ = 0;
};

}  // namespace host
