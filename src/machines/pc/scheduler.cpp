// The machine's clock and scheduler: EventTimers fired in time order at boundaries, the
// interrupts taken there, the idle jump of virtual time and the idle wait of real time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "machines/pc/fast_path.h"
#include "machines/pc/machine.h"
#include "platform/shared.h"

namespace boundary {

FastPath fastPath;

}  // namespace boundary

namespace pc {

void FastPathLimits::rebase() {
    boundary::FastPath& f = boundary::fastPath;
    constexpr int64_t kTop = boundary::kCountSpan - 1;
    const int64_t shift = kTop - f.count;
    // The newest sites of the trail come along; a pass that took the count below 0 left none,
    // and the trail is not looked at again in that idle run.
    if (f.count >= 0) {
        std::copy(f.trail + f.count + 1, f.trail + f.count + 1 + boundary::kTrailLength,
                  f.trail + kTop + 1);
    }
    f.count = kTop;
    f.runStart += shift;
    f.trailStart = std::min(f.trailStart, f.runStart) + shift;
    if (f.timeLimit != boundary::kNoLimit) {
        f.timeLimit += shift;
    }
    if (f.checkAt != boundary::kNoLimit) {
        f.checkAt += shift;
    }
    setLimits();
}

namespace {

// In real time the fast path counts boundaries in picoseconds of no meaning; the slow path
// reads the host clock after this many boundaries, which costs one clock reading per few
// microseconds of program time.
constexpr Picos kRealClockCheck = 256;
// In real time a boundary's slow path reads the host clock only every this many times; in
// between it works with the last reading, which can only be behind the wall clock, so the
// clock catches up a few microseconds later and never runs further ahead than it may.
constexpr uint32_t kSlowPathsPerClockRead = 8;

}  // namespace

inline void Machine::enqueue(EventTimer* timer) {
    // Few timers are armed at a time (a UART's, the line's, the tick, the peer's), and the
    // ones that move most fire soonest: a walk from the front finds the place.
    EventTimer* before = nullptr;
    EventTimer* after = firstTimer_;
    while (after != nullptr && (after->when_ < timer->when_ ||
                                (after->when_ == timer->when_ && after->order_ < timer->order_))) {
        before = after;
        after = after->next_;
    }
    timer->previous_ = before;
    timer->next_ = after;
    if (before != nullptr) {
        before->next_ = timer;
    } else {
        setFirstTimer(timer);
    }
    if (after != nullptr) {
        after->previous_ = timer;
    }
}

inline void Machine::dequeue(EventTimer* timer) {
    if (timer->previous_ != nullptr) {
        timer->previous_->next_ = timer->next_;
    } else {
        setFirstTimer(timer->next_);
    }
    if (timer->next_ != nullptr) {
        timer->next_->previous_ = timer->previous_;
    }
    timer->previous_ = nullptr;
    timer->next_ = nullptr;
}

EventTimer::EventTimer(Machine& machine, std::function<void()> fire)
    : machine_(machine), fire_(std::move(fire)) {}

EventTimer::~EventTimer() {
    cancel();
}

void EventTimer::arm(Picos when) {
    if (armed_) {
        machine_.dequeue(this);
    } else {
        armed_ = true;
        order_ = machine_.timerArms_++;
    }
    when_ = when;
    machine_.enqueue(this);
    machine_.updateDue();
}

void EventTimer::cancel() {
    if (armed_) {
        armed_ = false;
        machine_.dequeue(this);
        machine_.updateDue();
    }
}

Picos Machine::hostNow() {
    if (config_.clock == ClockMode::Real && realTime_ != nullptr) {
        return realTime_->now();
    }
    return now();
}

void Machine::setDue() {
    boundary::FastPath& f = boundary::fastPath;
    Picos due = nextDue();
    if (config_.clock == ClockMode::Real) {
        due = std::min(due, f.now + kRealClockCheck);
    }
    // Mostly the next event is the one the limit was worked out for.
    if (due == limitDue_ && !limitStale_) {
        return;
    }
    limitDue_ = due;
    limitStale_ = false;
    if (due == kNever) {
        FastPathLimits::setTimeLimit(boundary::kNoLimit);
    } else {
        // The first boundary at or after `due`: the next one when it has passed.
        const Picos ahead = due - f.now;
        FastPathLimits::setTimeLimit(ahead <= 0 ? f.count
                                                : f.count - FastPathLimits::boundariesIn(ahead));
    }
}

Picos Machine::hostClock() {
    hostSeen_ = realTime_->now();
    slowPathsSinceClockRead_ = 0;
    return hostSeen_;
}

void Machine::waitForHost(Picos timeout) {
    if (realTime_ != nullptr) {
        realTime_->waitFor(timeout);
    }
}

void Machine::tickFell() {
    // The host's attachments (a terminal's keys, a tty) get a look once a tick even while the
    // foreground never goes idle; in virtual time it is the only look they get. A machine that
    // has waited for them since the last tick has given them that look already; another would
    // cost the host a poll and a write of a few bytes for nothing, on a slow line once every
    // four or five wakes.
    if (hostWaits_ == hostWaitsAtLastLook_) {
        waitForHost(0);
    }
    hostWaitsAtLastLook_ = hostWaits_;
}

void Machine::syncRealClock() {
    if (config_.clock == ClockMode::Real) {
        boundary::FastPath& f = boundary::fastPath;
        const Picos host = hostClock();
        // The clock comes up to the wall clock (less the lead) as far as no event lies in
        // between; behind the earliest due event it may stay back by as much as realLag.
        const Picos lead = realTime_->lead();
        Picos now = f.now;
        now = std::max(now, std::min(host - lead, nextDue()));
        now = std::max(now, host - config_.realLag);
        setClock(now);
        if (now < host - lead && now >= nextHostLook_) {
            // Catching up: the host's attachments are looked at once per lead of the clock,
            // so that what the machine sends on the way (an XOFF) leaves without waiting for
            // the end of the catching up.
            nextHostLook_ = now + lead;
            waitForHost(0);
        }
    }
}

void Machine::fireDueTimers() {
    // Cleared on every way out, an ended program included.
    struct Firing {
        bool& flag;
        ~Firing() { flag = false; }
    } firing{firing_};
    firing_ = true;
    // The first is due: fireDue looked. Each is taken off the front of the queue as it fires.
    EventTimer* first = firstTimer_;
    do {
        setFirstTimer(first->next_);
        if (firstTimer_ != nullptr) {
            firstTimer_->previous_ = nullptr;
        }
        first->next_ = nullptr;
        first->armed_ = false;
        first->fire_();
        first = firstTimer_;
    } while (first != nullptr && first->when_ <= boundary::fastPath.now);
    firing_ = false;
    updateDue();
}

void Machine::takeReadyInterrupts() {
    if (current_ == this) {
        // The readiness follows every change of the flag and of the 8259.
        while (FastPathLimits::interruptReady()) {
            const uint8_t number = pic_.acknowledge(static_cast<uint8_t>(pic_.deliverable()));
            ++interruptsTaken_;
            callHandler(vectors_[number]);
            restartIdleRun();
        }
        return;
    }
    while (interruptFlag_) {
        const int irq = pic_.deliverable();
        if (irq < 0) {
            break;
        }
        const uint8_t number = pic_.acknowledge(static_cast<uint8_t>(irq));
        ++interruptsTaken_;
        callHandler(vectors_[number]);
        restartIdleRun();
    }
    recomputeInterruptReady();
}

inline void Machine::boundarySlowPath(bool /*store*/) {
    boundary::FastPath& f = boundary::fastPath;
    if (config_.clock == ClockMode::Real && ++slowPathsSinceClockRead_ >= kSlowPathsPerClockRead) {
        syncRealClock();
    }
    fireDue();
    takeInterrupts();
    // The idle limit is at or after every idle check.
    if (f.count <= f.checkAt) {
        if (FastPathLimits::idleRun() >= config_.idleLimit && !inHandler()) {
            // Nothing the foreground does can change anything before the next event.
            idleWait();  // which looks at the next event last
            return;
        }
        skipPollingLoop();
    }
    updateDue();
}

}  // namespace pc

void boundary::slowPath(bool store) {
    FastPath& f = fastPath;
    if (f.count <= 0) {
        pc::FastPathLimits::rebase();
        // Where the end of the count's span was all there was, nothing more is done.
        if (f.count > (store ? f.dueLimit : f.limit)) {
            return;
        }
    }
    pc::Machine* machine = pc::Machine::current_;
    if (machine != nullptr) {
        machine->boundarySlowPath(store);
    }
}

namespace pc {

void Machine::idleWait() {
    boundary::FastPath& f = boundary::fastPath;
    if (config_.clock == ClockMode::Virtual) {
        const Picos next = nextDue();
        if (next != kNever && next > f.now) {
            setClock(next);
        }
        fireDue();
        takeInterrupts();
        updateDue();
        return;
    }
    // In real time a foreground that is still idle once the events have fired (no interrupt
    // taken, no change it can see) would be back here at its next boundary, whose slow path
    // would only count towards its next reading of the host clock: the wait goes on to the next
    // event without it, the boundary's CPU time meaning nothing in real time. It goes back to
    // the foreground once it has waited for the host, so that what came from the host (a key
    // for a DOS call that waits for one) is looked at as before.
    for (;;) {
        // The clock may run up to the lead ahead of the wall clock: events due within it
        // fire at once, at their own times, so a character follows the one before it
        // without a gap, and the host is woken about once per lead rather than once per
        // character. What the line hands a tty then leads the wire by at most that much.
        // The last reading of the host clock is never ahead of it: an event due within the
        // lead of that reading is within the lead of the wall clock too, and only a wait needs
        // the clock read afresh.
        const Picos next = nextDue();
        const Picos lead = realTime_->lead();
        bool waited = false;
        if (next != kNever && (next <= hostSeen_ + lead || next <= hostClock() + lead)) {
            setClock(std::max(f.now, next));
        } else {
            const Picos host = hostSeen_;
            ++hostWaits_;
            waitForHost(next == kNever ? 10 * kPicosPerMilli : next - host);
            syncRealClock();
            waited = true;
        }
        fireDue();
        takeInterrupts();
        if (waited || FastPathLimits::idleRun() < config_.idleLimit || inHandler() ||
            ++slowPathsSinceClockRead_ >= kSlowPathsPerClockRead) {
            break;
        }
    }
    updateDue();
}

void Machine::runPending() {
    syncRealClock();
    fireDue();
    takeInterrupts();
    updateDue();
}

void Machine::advanceTo(Picos until) {
    activate();
    boundary::FastPath& f = boundary::fastPath;
    for (;;) {
        syncRealClock();
        const Picos next = nextDue();
        if (next > until) {
            break;
        }
        if (config_.clock == ClockMode::Virtual) {
            setClock(std::max(f.now, next));
        } else if (next > f.now) {
            waitForHost(next - f.now);
            continue;
        }
        fireDue();
        takeInterrupts();
    }
    if (config_.clock == ClockMode::Virtual) {
        setClock(std::max(f.now, until));
    } else {
        while (f.now < until) {
            waitForHost(until - f.now);
            syncRealClock();
        }
    }
    takeInterrupts();
    updateDue();
    deactivate();
}

}  // namespace pc
