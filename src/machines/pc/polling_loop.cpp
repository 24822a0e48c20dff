// The foreground seen polling in a loop: the trail of what its idle boundaries loaded shows
// the same values loaded in the same order, turn after turn. Nothing it sees can change until
// the slow path next acts (an event comes due, or the idle limit lets the clock jump), and a
// turn leaves it where it was, so whole turns up to there are counted without being run: the
// clock and the idle run stand where they would have, and it goes on from the same place in
// its loop. What is not run is only the host's work.
#include <algorithm>

#include "machines/pc/machine.h"
#include "platform/shared.h"

namespace pc {

namespace {

// The slow path first looks for a loop after this many idle boundaries (two turns of a loop of
// up to six loads), then after twice as many each time while the trail holds them.
constexpr uint32_t kFirstLoopCheck = 12;

}  // namespace

uint32_t Machine::firstIdleCheck() const {
    // A machine whose boundaries take no time has nothing to gain by passing them. In real time
    // an idle foreground waits for the host once it reaches the idle limit, and the turns of its
    // loop on the way there are passed as in virtual time: they cost the host's CPU, not the
    // machine's clock, which follows the host's.
    if (config_.clock == ClockMode::Virtual && config_.quantum <= 0) {
        return config_.idleLimit;
    }
    return std::min(kFirstLoopCheck, config_.idleLimit);
}

uint32_t Machine::loopPeriod() const {
    const boundary::FastPath& f = boundary::fastPath;
    const auto run = static_cast<uint32_t>(FastPathLimits::idleRun());
    const uint32_t from = std::max(static_cast<uint32_t>(FastPathLimits::trailFrom()),
                                   run > boundary::kTrailLength ? run - boundary::kTrailLength : 0);
    if (from + 2 > run) {
        return 0;
    }
    // Each idle boundary's site is in the trail at the count it had: the newest of those looked
    // at is just above the count, the older ones follow it upwards.
    const uint32_t length = run - from;
    const void* const* const newest = f.trail + f.count + 1;
    const auto repeats = [newest, length](uint32_t period) {
        // The newest load first, where a period that does not fit shows soonest.
        for (uint32_t k = 0; k < length - period; ++k) {
            if (newest[k] != newest[k + period]) {
                return false;
            }
        }
        return true;
    };
    // A turn that loads one value alone is not taken for a loop: the same load over and over
    // is also what a count through a table makes, which ends by itself (a run of checks of one
    // countdown).
    if (repeats(1)) {
        return 0;
    }
    // The program waits in few loops, and mostly in the one it waited in last.
    if (lastLoopPeriod_ != 0 && 2 * lastLoopPeriod_ <= length && repeats(lastLoopPeriod_)) {
        return lastLoopPeriod_;
    }
    // Else the shortest period that the whole trail repeats with, at least twice over.
    for (uint32_t period = 2; 2 * period <= length; ++period) {
        if (repeats(period)) {
            lastLoopPeriod_ = period;
            return period;
        }
    }
    return 0;
}

void Machine::skipPollingLoop() {
    boundary::FastPath& f = boundary::fastPath;
    const auto run = static_cast<uint32_t>(FastPathLimits::idleRun());
    const uint32_t idleLimit = config_.idleLimit;
    const uint32_t idleCheck =
        run * 2 <= std::min(boundary::kTrailLength, idleLimit) ? run * 2 : idleLimit;
    if (f.firstIdleCheck >= idleLimit || inHandler() || firing_) {
        FastPathLimits::setIdleCheck(idleCheck);
        return;
    }
    const uint32_t period = loopPeriod();
    FastPathLimits::setIdleCheck(period == 0 ? idleCheck : idleLimit);
    if (period == 0) {
        return;
    }
    // Between here and the next boundary whose slow path would act (the idle limit, or the
    // first at or after the next event) the foreground's loop turns with nothing new to see:
    // no event, no interrupt, only the clock, which it has not read. Whole turns of it are
    // passed at once; the part of a turn that is left runs as it would have.
    uint32_t ahead = idleLimit - run;
    const Picos next = nextDue();
    if (next != kNever) {
        // The count the next event is due at is known when the limit was worked out for it.
        const Picos untilDue = next == limitDue_ && !limitStale_
                                   ? f.count - FastPathLimits::timeLimit()
                                   : FastPathLimits::boundariesIn(next - f.now);
        if (untilDue < static_cast<Picos>(ahead)) {
            ahead = static_cast<uint32_t>(std::max<Picos>(untilDue, 0));
        }
    }
    const uint32_t passed = ahead / period * period;
    if (passed == 0) {
        return;
    }
    FastPathLimits::pass(passed);
    // The slow path of the boundary the foreground is now at.
    if (f.now >= next) {
        fireDue();
        takeInterrupts();
    }
    if (FastPathLimits::idleRun() >= idleLimit) {
        idleWait();
    }
}

}  // namespace pc
