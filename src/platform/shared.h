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

// The state of the boundary fast path, owned by the machine. A boundary costs one quantum of
// CPU time; the slow path runs when an event is due, an interrupt can be taken, or the
// foreground has been idle long enough for the clock to jump.
struct FastPath {
    int64_t now = 0;         // the machine's clock, in picoseconds
    int64_t due = 0;         // slow path at or after this time
    int64_t quantum = 0;     // CPU time of one boundary, in picoseconds
    uint32_t idleRun = 0;    // boundaries since the last store, output, port write or interrupt
    uint32_t idleLimit = 0;  // at this many, the slow path may jump the clock
    bool interruptReady = false;  // interrupt flag set and the 8259 has a request to deliver
    bool active = false;          // a machine is running; without one, boundaries are no-ops
};

extern FastPath fastPath;

// Runs device events, takes interrupts, jumps the clock over idle spans. `store` tells
// whether the boundary came with a change the foreground made.
void slowPath(bool store);

// One boundary. `store` is true for stores, outputs and port writes.
inline void at(bool store) {
    FastPath& f = fastPath;
    if (!f.active) {
        return;
    }
    f.now += f.quantum;
    if (store) {
        f.idleRun = 0;
    } else {
        ++f.idleRun;
    }
    if (f.now >= f.due || f.interruptReady || f.idleRun >= f.idleLimit) {
        slowPath(store);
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
            boundary::at(false);
            return value_;
        }
    }
    // Writes the value; an interrupt may be taken just before.
    void store(T value) {
        if constexpr (kSharedIsHardware) {
            *static_cast<volatile T*>(&value_) = value;
        } else {
            boundary::at(true);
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
