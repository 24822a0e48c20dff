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
    // The host's attachments (a terminal's keys, a tty) get a look once a tick even while the
    // foreground never goes idle. A machine that has waited for them since the last tick has
    // given them that look already; another would cost the host a poll and a write of a few
    // bytes for nothing, on a slow line once every four or five wakes.
    if (machine_.hostWaits() == hostWaitsAtLastTick_) {
        machine_.lookAtHost();
    }
    hostWaitsAtLastTick_ = machine_.hostWaits();
}

}  // namespace pc
