// The line settings the guest gives its UARTs, as fwx-qemu learns them: QEMU's serial boards
// carry bytes without a rate, so the bare PC's kernel reports each divisor the program sets
// (under fwx.debugcon, on its line report port, which fwx-qemu wires to a socket of this
// reader): the board's base, how many characters the program had written to it before, and
// the divisor. The count places the rate change exactly among the characters the relay takes
// from QEMU, however far QEMU's buffers and the relay's wake-ups put them apart in time.
//
// A boot image's kernel is not told to report (its menu entries are a real PC's). Then QEMU's
// own trace of its UARTs' line parameters is read instead: it names neither the board nor a
// position, so each rate it gives holds for every board from the next character taken on,
// as a tty's speed read after the bytes would.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/result.h"
#include "machines/host/posix/unique_fd.h"

namespace fwxqemu {

// The characters after the first `after` a board carries go at `rate` bit/s.
struct RateChange {
    static constexpr uint32_t kFromNow = UINT32_MAX;  // from the next character taken
    uint32_t after = 0;
    int32_t rate = 0;
};

// The rate of a divisor on a PC serial board (a 1.8432 MHz clock, 16 samples a bit); 0 for
// divisor 0, which a UART does not run at.
int32_t rateOfDivisor(uint16_t divisor);

class LineReports {
  public:
    // Makes the socket pair for the kernel's reports, and with `traced` the pipe for QEMU's
    // trace of the boards at `bases`; the failure says why there is none.
    static fwx::Result<LineReports> create(bool traced, std::vector<uint16_t> bases);

    // The descriptors QEMU's line report console and its trace are given (it inherits them);
    // -1 for the trace unless asked for.
    int qemuSideFd() const { return qemuSide_.get(); }
    int qemuTraceFd() const { return qemuTrace_.get(); }
    // Closes fwx-qemu's copies of QEMU's sides, once QEMU has its own.
    void releaseQemuSide() {
        qemuSide_.reset();
        qemuTrace_.reset();
    }

    // Reads every record that has arrived. A record that comes after a character the relay
    // has taken from QEMU is here once this has run after that take.
    void collect();
    // The oldest rate change reported for the board at `base` and not yet taken, if any. A
    // PCI card's base is the firmware's choice: kAnyBase takes what is reported for a base
    // that is no other board's.
    static constexpr uint16_t kAnyBase = 0;
    bool take(uint16_t base, RateChange& change);

  private:
    LineReports() = default;
    void collectTrace();

    struct Record {
        uint16_t base;
        RateChange change;
    };

    host::UniqueFd ours_;
    host::UniqueFd qemuSide_;
    host::UniqueFd trace_;
    host::UniqueFd qemuTrace_;
    std::vector<uint16_t> bases_;
    std::string partial_;       // the start of a record whose end has not arrived
    std::string partialTrace_;  // the start of a trace line
    std::deque<Record> records_;
};

}  // namespace fwxqemu
