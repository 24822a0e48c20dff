// The host's real time as the host attachments see it: a clock the PC model runs on, whose
// waits end when something the attachments wait on is ready (a serial device, the terminal's
// keys). The POSIX host waits with ppoll() on descriptors; another host waits on its own
// handles. Nothing here names a system call.
#pragma once

#include <cstdint>

#include "machines/pc/machine.h"
#include "machines/pc/real_time.h"

namespace host {

// What a waitable waits on: a file descriptor on a POSIX host, a handle on Windows.
using HostHandle = intptr_t;

// What a waitable wants from the next wait, and what the wait found.
namespace interest {
inline constexpr uint8_t kRead = 1;
inline constexpr uint8_t kWrite = 2;
}  // namespace interest
namespace readiness {
inline constexpr uint8_t kReadable = 1;
inline constexpr uint8_t kWritable = 2;
inline constexpr uint8_t kHungUp = 4;
inline constexpr uint8_t kFailed = 8;
}  // namespace readiness

// Something the machine's waits may end on: looked at in each real-time wait, and without
// waiting once per timer tick in virtual time.
class HostWaitable {
  public:
    virtual ~HostWaitable() = default;
    virtual HostHandle hostHandle() const = 0;
    // What a wait for room to write waits on, where that is a handle of its own (a Windows
    // COM port's write event); a POSIX descriptor is the same for both.
    virtual HostHandle hostWriteHandle() const { return hostHandle(); }
    // What is wanted now (interest::kRead, kWrite); 0 to be left out of this wait.
    virtual uint8_t hostInterest() const = 0;
    // Called just before each wait: writes what is queued without waiting, so that a wait
    // asks to write only when the system's queue is really full rather than returning at
    // once to say there is room.
    virtual void hostBeforeWait() {}
    // Called with what the wait found (readiness::...).
    virtual void hostReady(uint8_t ready) = 0;
};

class HostClock : public pc::RealTimeSource {
  public:
    // Things to wait on; a waitable must be removed before it is destroyed.
    virtual void add(HostWaitable* waitable) = 0;
    virtual void remove(HostWaitable* waitable) = 0;
    // The lead `owner` (a serial attachment) allows: as many character times of its line as
    // may be on their way when the far end's XOFF arrives. 0 takes the owner's word back.
    virtual void setLead(const void* owner, pc::Picos lead) = 0;
};

}  // namespace host
