// The line between one QEMU serial board and the host tty named for it.
//
// QEMU's UART hands each byte to its backend the moment the guest writes it: there is no
// character time. Wired straight to a tty, a guest streaming its modem code would run seconds
// ahead of the line (into the kernel's tty buffers), and past an XOFF or an error report by as
// much. So QEMU's serial chardev is one end of a socket pair of ours whose send buffer is the
// smallest the kernel allows (six messages of one byte), and the relay takes from it only
// what the line will soon carry (at most kReadAhead characters not yet on the tty, where each
// goes at most two character times before the line is free). Once the
// socket is full, QEMU's UART keeps the byte in its shift register and retries when the socket
// has room; it raised the transmitter-empty interrupt once, for the byte it moved there, so a
// guest that waits for that interrupt, as the program does, holds its next byte in the holding
// register. The guest thus stays within kReadAhead + 10 characters of the line, and the relay
// puts each character on the tty a character time after the last, at the rate the guest set for
// it: the kernel's line reports place each rate change by its character count.
//
// What the far end sends goes to QEMU at once, and until QEMU has taken all of it (its UART
// takes a byte once the guest has read the last), the relay takes nothing more from the guest:
// an XOFF or an error report reaches the guest's UART before any character that the guest
// could still hold back comes out, however late QEMU's own thread gets to it.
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

#include "common/result.h"
#include "machines/host/diagnostics.h"
#include "machines/host/posix/tty_device.h"
#include "machines/host/posix/unique_fd.h"
#include "machines/qemu/line_reports.h"

namespace fwxqemu {

class BoardRelay {
  public:
    using Clock = std::chrono::steady_clock;

    // Makes the socket pair QEMU's chardev is given for the board at `base`; the rate changes
    // come from `reports`, and a tty that cannot be opened is said through `diagnostics`; both
    // must outlive the relay. The failure says why there is none.
    static fwx::Result<std::unique_ptr<BoardRelay>> create(uint16_t base, std::string ttyPath,
                                                           LineReports& reports,
                                                           host::Diagnostics& diagnostics);
    BoardRelay(const BoardRelay&) = delete;
    BoardRelay& operator=(const BoardRelay&) = delete;

    // The descriptor QEMU's serial chardev is given (it inherits it).
    int qemuSideFd() const { return qemuSide_.get(); }
    // Closes fwx-qemu's copy of QEMU's side, once QEMU has its own.
    void releaseQemuSide() { qemuSide_.reset(); }

    // Descriptors to poll: QEMU's side (for the events qemuEvents() gives), and the tty once
    // it is open (else -1), for input.
    int qemuFd() const { return ours_.get(); }
    short qemuEvents() const;
    int ttyFd() const { return tty_ ? tty_->fd() : -1; }

    // Moves what the far end sent to QEMU, takes the guest's next characters, and puts on the
    // tty those the line can take.
    void pump(Clock::time_point now);
    // When the relay needs to pump next without an event: when the line can take the next
    // character, or the next look at whether QEMU has taken what the far end sent; max()
    // when only an event can move it on.
    Clock::time_point nextDue() const;
    // True once QEMU has closed its side and everything it sent is on the tty.
    bool ended() const { return qemuClosed_ && toTty_.empty(); }

    // Characters the relay takes from the guest before the line needs them: with the socket's
    // six, enough to ride out most of QEMU's wake-ups that refill the socket at 115,200 bit/s,
    // and few enough that what follows an XOFF or an error report stays a short count.
    static constexpr size_t kReadAhead = 4;

  private:
    BoardRelay(uint16_t base, std::string ttyPath, LineReports& reports,
               host::Diagnostics& diagnostics, host::UniqueFd ours, host::UniqueFd qemuSide);
    void openTty();
    bool qemuHasAll() const;
    // Whether the relay would take the guest's next characters now.
    bool wantsGuest() const;
    void takeFromGuest();
    // Puts on the tty what the line can take now.
    void sendDue(Clock::time_point now);
    void collectRates();
    // A rate change for what comes next, with nothing left to send at the old rate.
    bool idleRateDue() const;

    struct Pending {
        uint8_t data;
        int32_t rate;
    };

    const uint16_t base_;
    const std::string ttyPath_;
    LineReports& reports_;
    host::Diagnostics& diagnostics_;
    host::UniqueFd ours_;
    host::UniqueFd qemuSide_;
    std::unique_ptr<host::TtyDevice> tty_;
    bool ttyFailed_ = false;
    bool qemuClosed_ = false;
    std::string toQemu_;
    std::deque<Pending> toTty_;     // taken from the guest, not yet on the tty
    std::deque<RateChange> rates_;  // reported, not yet in effect
    int32_t rate_;                  // the rate of the last character taken
    uint32_t taken_ = 0;            // characters taken from the guest
    Clock::time_point lineFree_{};  // when the last character put on the tty has left
    bool held_ = false;             // QEMU had not taken all the far end sent, at the last pump
    Clock::time_point heldSince_{};
};

}  // namespace fwxqemu
