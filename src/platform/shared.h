// A value shared between the foreground and an interrupt handler.
//
// Every load and every store is an instruction boundary: before it, the machine may advance
// its clock, run the device events that have come due and take a pending interrupt. That is
// what makes the interleavings of the PC possible in a single thread, and what makes a
// foreground loop that only reads (a busy wait on a countdown) recognisable as idle, so that
// the virtual clock can jump to the next event.
//
// Each value is one indivisible access of its own width, as an 8- or 16-bit MOV is on the PC.
#pragma once

#include <cstdint>
#include <type_traits>

namespace boundary {

// The sites of the latest idle boundaries that the slow path looks back on, to see the
// foreground polling in a loop before the idle limit is reached.
inline constexpr uint32_t kTrailLength = 64;

// The state of the boundary fast path, owned by the machine. A boundary costs one quantum of
// CPU time; the slow path runs when an event is due, an interrupt can be taken, the foreground
// has been idle long enough for the clock to jump, or long enough to look for a loop.
struct FastPath {
    int64_t now = 0;         // the machine's clock, in picoseconds
    int64_t due = 0;         // slow path at or after this time
    int64_t quantum = 0;     // CPU time of one boundary, in picoseconds
    uint32_t idleRun = 0;    // boundaries since the last store, output, port write or interrupt
    uint32_t idleLimit = 0;  // at this many, the slow path may jump the clock
    uint32_t idleCheck = 0;  // at this many, the slow path looks at the trail for a loop
    uint32_t firstIdleCheck = 0;  // what idleCheck starts at in each idle run
    uint32_t trailFrom = 0;       // the first idle boundary of the trail that may show a loop
    bool interruptReady = false;  // interrupt flag set and the 8259 has a request to deliver
    bool active = false;          // a machine is running; without one, boundaries are no-ops
    // The site of idle boundary n of the run (the value it loads) at n % kTrailLength.
    const void* trail[kTrailLength] = {};
};

extern FastPath fastPath;

// Runs device events, takes interrupts, jumps the clock over idle spans. `store` tells
// whether the boundary came with a change the foreground made.
void slowPath(bool store);

// A boundary that only looks: a load of the value at `site`, or a platform call that reads.
inline void load(const void* site) {
    FastPath& f = fastPath;
    if (!f.active) {
        return;
    }
    f.now += f.quantum;
    f.trail[f.idleRun % kTrailLength] = site;
    ++f.idleRun;
    if (f.now >= f.due || f.interruptReady || f.idleRun >= f.idleCheck) {
        slowPath(false);
    }
}

// A boundary with a change: a store, an output, a port access.
inline void store() {
    FastPath& f = fastPath;
    if (!f.active) {
        return;
    }
    f.now += f.quantum;
    f.idleRun = 0;
    f.idleCheck = f.firstIdleCheck;
    f.trailFrom = 0;
    if (f.now >= f.due || f.interruptReady) {
        slowPath(true);
    }
}

}  // namespace boundary

// On the bare PC, the machine is the hardware itself: an interrupt can come between any two
// instructions, so there is no boundary to mark. Every load and store there is a volatile
// access of the value's own width, so that the compiler neither keeps the value in a register
// across a busy wait nor merges or drops a store a handler must see.
#if defined(FWX_SHARED_VOLATILE)
inline constexpr bool kSharedIsHardware = true;
#else
inline constexpr bool kSharedIsHardware = false;
#endif

template <typename T>
class Shared {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 2,
                  "a shared value is one 8- or 16-bit access, as on the PC");

  public:
    constexpr explicit Shared(T initial) : value_(initial) {}
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    // Takes the value of a fresh one without a boundary, as reset does: a module's reset
    // between runs assigns a fresh record of its state. Only an rvalue can be assigned, so that
    // no shared value is copied from another by accident.
    Shared& operator=(Shared&& fresh) {
        reset(fresh.value_);
        return *this;
    }

    // Reads the value; an interrupt may be taken just before.
    T load() const {
        if constexpr (kSharedIsHardware) {
            return *static_cast<const volatile T*>(&value_);
        } else {
            boundary::load(&value_);
            return value_;
        }
    }
    // Writes the value; an interrupt may be taken just before.
    void store(T value) {
        if constexpr (kSharedIsHardware) {
            *static_cast<volatile T*>(&value_) = value;
        } else {
            boundary::store();
            value_ = value;
        }
    }
    // Puts the value back without a boundary: for a module's reset between runs only.
    void reset(T value) {
        if constexpr (kSharedIsHardware) {
            store(value);
        } else {
            value_ = value;
        }
    }

  private:
    T value_;
};
