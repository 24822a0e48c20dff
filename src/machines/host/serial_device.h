// A serial device of the host held for one run, as the tty attachment drives it: open at a
// bit rate, raw 8N1, its modem lines, the bytes it has not sent yet. No call waits except
// waitForOutput() and finishOutput() at the end of the run.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "machines/host/byte_channel.h"
#include "machines/host/failure.h"

namespace host {

struct ModemInputs {
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    bool dcd = false;
};

// Whether a call that failed with `systemError` (0: the end of the file) says the device is gone:
// a USB adapter pulled out, a pty whose other side closed, a driver that lost its hardware.
inline bool meansGone(int systemError) {
    return systemError == 0 || systemError == EIO || systemError == ENXIO || systemError == ENODEV;
}

class SerialDevice : public ByteChannel {
  public:
    virtual const std::string& path() const = 0;
    // Whether the device has a speed for `bitRate` at all.
    virtual bool hasSpeed(int32_t bitRate) const = 0;
    // Sets the speed of both directions now, whatever is still queued: the caller lets the
    // queue drain first. The failure's systemError is EIO when the line is dead.
    virtual Status setSpeed(int32_t bitRate) = 0;
    // The bit rate in force, as last set.
    virtual int32_t speed() const = 0;
    // Sets DTR and RTS; a device without modem-control lines (a pty) takes it as done. The
    // failure's systemError says why (meansGone() when the device is gone).
    virtual Status setModemLines(bool dtr, bool rts) = 0;
    // The modem's status lines; false, leaving `in` untouched, when the device has none.
    virtual bool modemInputs(ModemInputs& in) const = 0;
    // Bytes written that have not left the device yet.
    virtual size_t queuedOutput() const = 0;
    // Waits at most `millis` until what was written has left. Returns the bytes still queued.
    virtual size_t waitForOutput(int32_t millis) = 0;
    // At the end of the run: waits until what was written has left, for at most the time the
    // bytes take and half a second more, then drops what is still queued. Returns the bytes
    // dropped.
    virtual size_t finishOutput() = 0;
};

}  // namespace host
