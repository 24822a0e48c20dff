#include "machines/pc/timer.h"

#include "platform/pc_hardware.h"

namespace pc {

SystemTimer::SystemTimer(Machine& machine)
    : machine_(machine), event_(machine, [this] { tick(); }) {
    event_.arm(tickTime(1));
}

void SystemTimer::tick() {
    ++ticks_;
    // The 8253's output in mode 3 is a square wave; the 8259 latches its rising edge.
    machine_.pic().setLine(pic::kTimerIrq, true);
    machine_.pic().setLine(pic::kTimerIrq, false);
    event_.arm(tickTime(ticks_ + 1));
    machine_.tickFell();
}

}  // namespace pc
