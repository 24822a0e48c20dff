// The line between one QEMU serial board and the host tty named for it.
//
// QEMU's UART hands each byte to its backend the moment the guest writes it: there is no
// character time, and when the backend cannot take a byte QEMU retries a few times and then
// drops it. Wired straight to a tty, a guest streaming its modem code would run seconds
// ahead of the line (into the kernel's pty and tty buffers) and lose bytes on the way. So
// QEMU gets a pty of ours instead, which is always read at once, and the relay puts the bytes
// on the named tty one character time apart at the rate the guest set (QEMU sets it on the
// pty's termios; a rate change waits until what was sent at the old rate has left). Its
// backlog tells the session when to pause the guest and when to let it run again, as a
// transmitter holding register that is not yet empty would.
//
// The named tty is opened on the first byte the guest sends, as fwx opens it at the first
// access of the UART, and locked; one that cannot be opened is named once on standard error
// and the board then has nothing behind it. DTR and RTS are asserted once it is open.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "machines/host/posix/pty_pair.h"
#include "machines/host/posix/tty_device.h"
#include "machines/host/posix/unique_fd.h"

namespace fwxqemu {

class BoardRelay {
  public:
    using Clock = std::chrono::steady_clock;

    // Makes the pty QEMU is given; the failure says why there is none.
    static fwx::Result<std::unique_ptr<BoardRelay>> create(const std::string& ttyPath);
    BoardRelay(const BoardRelay&) = delete;
    BoardRelay& operator=(const BoardRelay&) = delete;

    // The pty path for QEMU's serial chardev.
    const std::string& qemuSide() const { return pair_->slavePath(); }

    // Descriptors to poll for input: QEMU's side, and the tty once it is open (else -1).
    int qemuFd() const { return pair_->masterFd(); }
    int ttyFd() const { return tty_ ? tty_->fd() : -1; }

    // Moves what is waiting in both directions and puts due bytes on the tty.
    void pump(Clock::time_point now);
    // When the relay needs to pump next: the next queued byte's time on the tty, or the next
    // look at the guest's rate; max() while the tty is not open.
    Clock::time_point nextDue() const;
    // Bytes the guest sent that are not yet on the tty.
    size_t backlog() const { return toTty_.size(); }

  private:
    BoardRelay(std::unique_ptr<host::PtyPair> pair, host::UniqueFd watchFd, std::string ttyPath);
    int32_t guestRate() const;
    void openTty();

    struct Pending {
        uint8_t data;
        int32_t rate;
    };

    std::unique_ptr<host::PtyPair> pair_;
    host::UniqueFd watchFd_;  // QEMU's side, opened once more to read the rate QEMU sets on it
    std::string ttyPath_;
    std::unique_ptr<host::TtyDevice> tty_;
    bool ttyFailed_ = false;
    std::deque<Pending> toTty_;
    std::string toQemu_;
    Clock::time_point lineFree_{};  // when the last byte put on the tty has left
};

}  // namespace fwxqemu
