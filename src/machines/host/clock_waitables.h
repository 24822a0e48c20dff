// What every host's real-time clock keeps the same way: the waitables its waits look at, and
// the lead each serial attachment allows. A host adds the clock itself and the one wait.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "machines/host/host_clock.h"
#include "machines/pc/machine.h"

namespace host {

class ClockWaitables : public HostClock {
  public:
    void add(HostWaitable* waitable) override;
    void remove(HostWaitable* waitable) override;
    // The least lead any attachment allows, 1 ms when none has said; kept as the leads change,
    // as the machine asks at each of its waits.
    pc::Picos lead() const override { return least_; }
    void setLead(const void* owner, pc::Picos lead) override;

  protected:
    const std::vector<HostWaitable*>& waitables() const { return waitables_; }

  private:
    std::vector<HostWaitable*> waitables_;
    std::vector<std::pair<const void*, pc::Picos>> leads_;
    pc::Picos least_ = pc::kPicosPerMilli;
};

// The host clock of type `Clock` that `machine` runs on, given to it the first time it is
// asked for.
template <typename Clock>
Clock& givenClock(pc::Machine& machine) {
    if (auto* given = dynamic_cast<Clock*>(machine.realTime())) {
        return *given;
    }
    auto made = std::make_unique<Clock>();
    Clock& source = *made;
    machine.setRealTime(std::move(made));
    return source;
}

}  // namespace host
