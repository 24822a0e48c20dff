// A host tty (a real serial port or a pty) held for one run.
//
// Principles of operation:
// - The device is opened non-blocking and without becoming the controlling terminal, then
//   locked with flock(LOCK_EX | LOCK_NB), as Linux serial tools do, so that two runs cannot
//   drive one modem. A device that is held elsewhere is refused; the refusal names the
//   process holding it where /proc/locks and /proc/<pid>/comm tell.
// - The line is raw 8N1 with no kernel flow control (IXON, IXOFF, IXANY off): XON and XOFF
//   are data to the program, which obeys them itself. HUPCL is cleared so that closing the
//   device does not drop DTR; the modem stays powered up and listening after the run.
// - A speed change waits until what was written at the old speed has left, so no character
//   is sent at a rate it was not meant for; so does the end of the run, before the settings
//   are put back. Both waits are bounded by the time the queued bytes take, and the end of
//   the run drops what a device never sends.
// - The terminal fwx runs on (/dev/tty, its controlling terminal by any name, or the device of
//   standard input, output or error) is never a modem port: it is refused before anything
//   is set on it.
// - A pty has no modem-control lines: TIOCMSET fails there and that is not an error.
// - On USB serial adapters that support it, low-latency mode is set while the device is
//   held, so a character the modem sends is seen within a millisecond rather than after the
//   adapter's latency timer; the previous mode is put back at the end.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "machines/host/failure.h"
#include "machines/host/posix/system_calls.h"
#include "machines/host/posix/unique_fd.h"
#include "machines/host/serial_device.h"

namespace host {

// The termios speed constant for a bit rate, or B0 when the rate has none.
speed_t speedConstant(int32_t bitRate);
// The bit rate of a termios speed constant, 0 when it is not one.
int32_t speedRate(speed_t speed);

class TtyDevice {
  public:
    // Opens and locks `path` and sets it raw 8N1 at `bitRate`. The failure is a one-line
    // reason (the device is in use by which process, does not exist, is not a tty, is the
    // terminal fwx runs on, permission denied).
    // Every call on the device goes through `calls`.
    static Result<std::unique_ptr<TtyDevice>> open(const std::string& path, int32_t bitRate,
                                                   SystemCalls& calls = systemCalls());

    // Puts the low-latency mode and the line settings back as found, except that HUPCL stays
    // cleared; unlocks and closes. DTR and RTS are left as they are.
    ~TtyDevice();
    TtyDevice(const TtyDevice&) = delete;
    TtyDevice& operator=(const TtyDevice&) = delete;

    int fd() const { return fd_.get(); }
    SystemCalls& calls() const { return calls_; }
    const std::string& path() const { return path_; }

    // Sets the speed of both directions after draining what was sent at the old one (as far as
    // waitForOutput waits). Returns false when the device refused the speed (the old one then
    // stays).
    bool setSpeed(int32_t bitRate);
    // Sets the speed at once, whatever is still queued (errno says why when it returns false).
    bool setSpeedNow(int32_t bitRate);
    // The bit rate in force, as last set.
    int32_t speed() const { return speed_; }
    // Sets DTR and RTS. Returns false only on a real failure: a device without modem-control
    // lines (a pty) counts as success.
    bool setModemLines(bool dtr, bool rts);
    // Reads the status lines into `in`. Returns false, leaving `in` untouched, when the
    // device has none (a pty) or cannot be asked.
    bool modemInputs(ModemInputs& in) const;
    // True when low-latency mode was switched on for this device.
    bool lowLatency() const { return lowLatencySet_; }

    // Bytes written that have not left the device yet, as the driver counts them.
    size_t queuedOutput() const;
    // Waits until what was written has left, for at most the time the bytes take at the speed
    // in force and half a second more, so that a device that never drains cannot hold the
    // run. Returns the bytes still queued then (0: everything left).
    size_t waitForOutput() const;
    // Waits at most `millis` until what was written has left. Returns the bytes still queued.
    size_t waitForOutput(int32_t millis) const;
    // As waitForOutput, then drops what is still queued, so that closing does not wait for
    // it. Returns the bytes dropped. The destructor calls it.
    size_t finishOutput();

    // Reads what is waiting, up to `size` bytes. Returns the count, 0 when nothing waits, -1
    // when the device is gone (hung up or an error).
    long readSome(uint8_t* buffer, size_t size);
    // Writes `count` bytes, waiting for room in the kernel's queue if it is full. Returns
    // false when the device is gone or nothing has drained its queue for a second.
    bool writeAll(const uint8_t* bytes, size_t count);

  private:
    TtyDevice(UniqueFd fd, std::string path, SystemCalls& calls);

    UniqueFd fd_;
    SystemCalls& calls_;
    std::string path_;
    int32_t speed_ = 0;
    termios saved_{};
    bool savedValid_ = false;
    int savedSerialFlags_ = 0;
    bool lowLatencySet_ = false;
};

// Sets `fd` raw 8N1 with no flow control and HUPCL clear, at `bitRate` when it is not 0.
// Returns false when tcsetattr refused.
bool makeRaw(int fd, int32_t bitRate, SystemCalls& calls = systemCalls());

}  // namespace host
