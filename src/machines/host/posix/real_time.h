// The host's real time for the PC model: the monotonic clock, and one ppoll() on the
// descriptors of the host attachments (a tty, the terminal's keys) as the wait.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "machines/host/host_clock.h"
#include "machines/pc/machine.h"

namespace host {

// What poll() reported, as the host attachments read it.
uint8_t readinessOf(short revents);

class HostRealTime final : public HostClock {
  public:
    // The clock counts from now.
    HostRealTime();

    // The host real time of `machine`, given to it the first time it is asked for.
    static HostRealTime& of(pc::Machine& machine);

    // A waitable's handle is its file descriptor.
    void add(HostWaitable* waitable) override;
    void remove(HostWaitable* waitable) override;

    pc::Picos now() override;
    void waitFor(pc::Picos timeout) override;
    // The least lead any attachment allows, 1 ms when none has said.
    pc::Picos lead() const override;

    void setLead(const void* owner, pc::Picos lead) override;

  private:
    int64_t epochNs_ = 0;
    std::vector<HostWaitable*> waitables_;
    std::vector<std::pair<const void*, pc::Picos>> leads_;
};

}  // namespace host
