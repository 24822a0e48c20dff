// Bytes to and from something the host holds open (a serial device, a pty's other side),
// without waiting: what the line bridge reads and writes through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machines/host/host_clock.h"

namespace host {

// What a read or a write did: `count` bytes (0: nothing now, try again when ready), or the
// channel is gone (`gone`, with the system's error number, 0 for a hang-up).
struct Transfer {
    size_t count = 0;
    bool gone = false;
    int systemError = 0;
};

class ByteChannel {
  public:
    virtual ~ByteChannel() = default;
    // What a wait on this channel waits on.
    virtual HostHandle handle() const = 0;
    // What a wait for room to write waits on, when it is not handle().
    virtual HostHandle writeHandle() const { return handle(); }
    virtual Transfer readSome(uint8_t* buffer, size_t size) = 0;
    virtual Transfer writeSome(const uint8_t* bytes, size_t count) = 0;
    // Waits up to `millis` for room to write. False when none came (or the channel failed).
    virtual bool waitWritable(int32_t millis) = 0;
    // Bytes that have arrived and wait to be read; 0 when the channel cannot tell.
    virtual size_t waitingToRead() const { return 0; }
};

}  // namespace host
