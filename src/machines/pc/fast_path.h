// The machine's side of the boundary fast path (boundary::FastPath, platform/shared.h): what
// its limits are made of beside what a boundary touches, and how the slow path moves them.
//
// A boundary costs one quantum of CPU time; the slow path runs when an event is due, an
// interrupt can be taken, the foreground has been idle long enough for the clock to jump, or
// long enough to look for a loop. Besides the clock, the fast path only counts: `count` goes
// down by one at every boundary, and each moment that the slow path waits for is a count it
// falls at. The idle run and the place of a boundary in the trail are worked out from the
// count where they are looked at, and whatever moves one of those moments sets the limits
// anew. At count 0 the slow path moves the count and every count that refers to it back up by
// the same amount (rebase).
#pragma once

#include <cstdint>

#include "platform/shared.h"

namespace pc {

// Procedures only: the state is the one boundary::fastPath.
struct FastPathLimits {
    // What dueLimit is while an interrupt can be taken: every boundary looks.
    static constexpr int64_t kEveryBoundary = INT64_MAX;

    // Whether an interrupt can be taken: the interrupt flag is set and the 8259 has a request
    // to deliver.
    static bool interruptReady() { return boundary::fastPath.interruptReady; }
    // The count at which the next event comes due.
    static int64_t timeLimit() { return boundary::fastPath.timeLimit; }

    // Boundaries since the last store, output, port write or interrupt.
    static int64_t idleRun() {
        const boundary::FastPath& f = boundary::fastPath;
        return f.runStart - f.count;
    }
    // The boundaries that pass `span` picoseconds, the last one at or after its end. A
    // real-time boundary counts one picosecond, and then there is nothing to divide.
    static int64_t boundariesIn(int64_t span) {
        const int64_t quantum = boundary::fastPath.quantum;
        return quantum == 1 ? span : (span + quantum - 1) / quantum;
    }
    // The first idle boundary of the run that the trail may show a loop from.
    static int64_t trailFrom() {
        const boundary::FastPath& f = boundary::fastPath;
        return f.trailStart < f.runStart ? f.runStart - f.trailStart : 0;
    }
    // After a change of timeLimit, interruptReady or checkAt.
    static void setLimits() {
        boundary::FastPath& f = boundary::fastPath;
        f.dueLimit = f.interruptReady ? kEveryBoundary : f.timeLimit > 0 ? f.timeLimit : 0;
        f.limit = f.dueLimit > f.checkAt ? f.dueLimit : f.checkAt;
    }
    static void setTimeLimit(int64_t at) {
        boundary::fastPath.timeLimit = at;
        setLimits();
    }
    static void setInterruptReady(bool ready) {
        boundary::FastPath& f = boundary::fastPath;
        if (ready != f.interruptReady) {
            f.interruptReady = ready;
            setLimits();
        }
    }
    // The next idle check is at `idleCheck` boundaries into the idle run.
    static void setIdleCheck(int64_t idleCheck) {
        boundary::FastPath& f = boundary::fastPath;
        f.checkAt = f.runStart - idleCheck;
        setLimits();
    }
    // The idle run starts again at this boundary.
    static void restartIdleRun() {
        boundary::FastPath& f = boundary::fastPath;
        f.runStart = f.count;
        setIdleCheck(f.firstIdleCheck);
    }
    // Passes `boundaries` idle boundaries at once, as though the foreground had passed them;
    // they leave nothing in the trail.
    static void pass(int64_t boundaries) {
        boundary::FastPath& f = boundary::fastPath;
        f.count -= boundaries;
        f.now += boundaries * f.quantum;
        if (f.count <= 0) {
            rebase();
        }
    }
    // Starts the count again at the top of its span, at count 0 or below.
    static void rebase();
};

}  // namespace pc
