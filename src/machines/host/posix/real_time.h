// The host's real time for the PC model: the monotonic clock, and one ppoll() on the
// descriptors of the host attachments (a tty, the terminal's keys) as the wait.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "machines/pc/machine.h"
#include "machines/pc/real_time.h"

namespace host {

// A host file descriptor the machine's waits may end on: polled in each real-time wait, and
// without waiting once per timer tick in virtual time.
class HostWaitable {
  public:
    virtual ~HostWaitable() = default;
    virtual int hostFd() const = 0;
    // The poll() events wanted now (POLLIN, POLLOUT); 0 to be left out of this wait.
    virtual short hostEvents() const = 0;
    // Called just before each poll(): writes what is queued for the descriptor without
    // waiting, so that a wait asks for POLLOUT only when the kernel's queue is really full
    // rather than returning at once to say there is room.
    virtual void hostBeforeWait() {}
    // Called with what poll() reported.
    virtual void hostReady(short revents) = 0;
};

class HostRealTime final : public pc::RealTimeSource {
  public:
    // The clock counts from now.
    HostRealTime();

    // The host real time of `machine`, given to it the first time it is asked for.
    static HostRealTime& of(pc::Machine& machine);

    // Descriptors to wait on; a waitable must be removed before it is destroyed.
    void add(HostWaitable* waitable);
    void remove(HostWaitable* waitable);

    pc::Picos now() override;
    void waitFor(pc::Picos timeout) override;
    // The least lead any attachment allows, 1 ms when none has said.
    pc::Picos lead() const override;

    // The lead `owner` (a tty attachment) allows: as many character times of its line as may
    // be on their way when the far end's XOFF arrives. 0 takes the owner's word back.
    void setLead(const void* owner, pc::Picos lead);

  private:
    int64_t epochNs_ = 0;
    std::vector<HostWaitable*> waitables_;
    std::vector<std::pair<const void*, pc::Picos>> leads_;
};

}  // namespace host
