// The tick timers: three countdowns that the timer tick decrements while the link is open.
#include "platform/platform.h"
#include "seriallink/link.h"
#include "seriallink/link_state.h"

TicksState Ticks;

namespace {

// A countdown at 0 has expired and stays there.
void countDown(Shared<uint16_t>& counter) {
    const uint16_t ticks = counter.load();
    if (ticks != 0) {
        counter.store(static_cast<uint16_t>(ticks - 1u));
    }
}

}  // namespace

void tickHook() {
    countDown(TickTimers.ticksTimeout);
    countDown(TickTimers.ticksDelay);
    countDown(TickTimers.ticksIdle);
    // No end of interrupt here: the timer's own handler, which called us, sends it.
    if (savedTickVector != nullptr) {
        interruptCall(savedTickVector);
    }
}

void ticksReset() {
    Ticks = TicksState{};
}
