// The host's real time for the PC model: the monotonic clock, and one ppoll() on the
// descriptors of the host attachments (a tty, the terminal's keys) as the wait.
#pragma once

#include <cstdint>

#include "machines/host/clock_waitables.h"
#include "machines/host/posix/system_calls.h"
#include "machines/pc/machine.h"

namespace host {

// What poll() reported, as the host attachments read it.
uint8_t readinessOf(short revents);

class HostRealTime final : public ClockWaitables {
  public:
    // The clock counts from now; its waits are `calls`' ppoll().
    explicit HostRealTime(SystemCalls& calls = systemCalls());

    // The host real time of `machine`, given to it the first time it is asked for.
    static HostRealTime& of(pc::Machine& machine);

    pc::Picos now() override;
    // A waitable's handle is its file descriptor.
    void waitFor(pc::Picos timeout) override;

  private:
    SystemCalls& calls_;
    int64_t epochNs_ = 0;
};

}  // namespace host
