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
// The counts that the fast path runs through before it starts again at the top: it writes
// the site of each boundary at its count, and below count 0 the trail ends.
inline constexpr int64_t kCountSpan = 1024;

// What a limit of the fast path is when nothing calls for the slow path.
inline constexpr int64_t kNoLimit = INT64_MIN;
// What an idle check is when no machine runs: farther than any run of boundaries reaches.
inline constexpr int64_t kNoIdleCheck = int64_t{1} << 62;

// What a boundary reads and writes without a call: the clock, the count that goes down by one
// at every boundary, and the counts at which the slow path is to run. The machine the program
// runs on owns it and moves every limit in its slow path (on the PC model,
// machines/pc/fast_path.h says what each is made of); without a machine the limit is never
// reached but at the end of the count's span.
struct FastPath {
    int64_t now = 0;                 // the machine's clock, in picoseconds
    int64_t quantum = 0;             // CPU time of one boundary, in picoseconds
    int64_t count = kCountSpan - 1;  // one less at every boundary
    // The slow path runs at the boundary that takes the count to this or below.
    int64_t limit = 0;
    // The slow path runs at a boundary with a change that takes the count to this or below.
    int64_t dueLimit = 0;
    // What dueLimit is made of, which the machine keeps here beside it: the count at which the
    // next event comes due, and whether an interrupt can be taken.
    int64_t timeLimit = kNoLimit;
    bool interruptReady = false;
    // The count at which the idle run reaches the next idle check.
    int64_t checkAt = kNoLimit;
    // The count at the start of the idle run (boundaries since the last store, output, port
    // write or interrupt).
    int64_t runStart = 0;
    // The trail may show a loop from the idle boundary at this count on.
    int64_t trailStart = kCountSpan;
    // How many idle boundaries after its start the idle run is first checked at.
    int64_t firstIdleCheck = kNoIdleCheck;
    // The site of each load (the value it loads) at its count, and above the span the
    // newest ones from before the count started again at the top.
    const void* trail[kCountSpan + kTrailLength] = {};
};

extern FastPath fastPath;

// Runs device events, takes interrupts, jumps the clock over idle spans, starts the count
// again at the top of its span. `store` tells whether the boundary came with a change the
// foreground made.
void slowPath(bool store);

// A boundary that only looks: a load of the value at `site`, or a platform call that reads.
inline void load(const void* site) {
    FastPath& f = fastPath;
    f.now += f.quantum;
    const int64_t count = f.count;
    f.trail[count] = site;
    f.count = count - 1;
    if (count - 1 <= f.limit) {
        slowPath(false);
    }
}

// A boundary with a change: a store, an output, a port access. The idle run starts again.
inline void store() {
    FastPath& f = fastPath;
    f.now += f.quantum;
    const int64_t count = f.count - 1;
    f.count = count;
    f.runStart = count;
    const int64_t checkAt = count - f.firstIdleCheck;
    f.checkAt = checkAt;
    const int64_t dueLimit = f.dueLimit;
    f.limit = dueLimit > checkAt ? dueLimit : checkAt;
    if (count <= dueLimit) {
        slowPath(true);
    }
}

// What the foreground has loaded so far is no part of a loop it may be polling in: the trail
// is looked at only from the next boundary on.
inline void forgetTrail() {
    fastPath.trailStart = fastPath.count;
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
