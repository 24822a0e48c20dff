// Channel 0 of the 8253 timer as the BIOS programs it: divide by 65,536, one rising edge on
// IRQ 0 at every tick time, 18.2 times a second, never drifting (tick n falls at
// tickTime(n) exactly).
#pragma once

#include <cstdint>

#include "machines/pc/machine.h"

namespace pc {

class SystemTimer {
  public:
    explicit SystemTimer(Machine& machine);
    // Ticks that have fallen since reset.
    int64_t ticks() const { return ticks_; }

  private:
    void tick();

    Machine& machine_;
    EventTimer event_;
    int64_t ticks_ = 0;
};

}  // namespace pc
