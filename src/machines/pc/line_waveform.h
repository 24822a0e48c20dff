// The characters one transmitter has on a serial line, oldest first, as its far receiver
// looks at them.
//
// A character the receiver's hunt has passed the end of is of no more use, and is taken off
// when the room is needed, so only a few are on at once: the one being sampled, the one after
// it and some before. They are kept in a ring that doubles when more come at once than it
// holds. Each character keeps the number it was put on with, which stays its own while it is
// on the line.
#pragma once

#include <cstdint>
#include <vector>

#include "machines/pc/line.h"
#include "machines/pc/time.h"

namespace pc {

// A character on the line with the times the receiver asks for at every look.
struct OnLine {
    LineCharacter character;
    Picos stopStart = 0;  // the leading edge of its first stop bit
    Picos end = 0;        // the end of its last stop bit
};

class LineWaveform {
  public:
    // A character's number: the count of characters put on before it.
    using Index = uint64_t;

    LineWaveform() : slots_(kFirstCapacity), mask_(kFirstCapacity - 1) {}

    // The oldest character's number, and one past the newest's.
    Index first() const { return first_; }
    Index past() const { return past_; }
    // The character numbered `i`, from first() up to past().
    const OnLine& operator[](Index i) const { return slots_[slot(i, mask_)]; }
    const OnLine& front() const { return (*this)[first_]; }

    // Puts on a character that starts now, taking off first, when the ring is full, those
    // that end by `passed`: the receiver looks at nothing before it again.
    void push(const OnLine& character, Picos passed) {
        if (past_ - first_ > mask_) {
            while (first_ != past_ && front().end <= passed) {
                ++first_;
            }
            if (past_ - first_ > mask_) {
                grow();
            }
        }
        slots_[slot(past_, mask_)] = character;
        ++past_;
    }

  private:
    static constexpr size_t kFirstCapacity = 8;

    // Where character `i` lies in a ring of mask + 1 slots; the mask is below the ring's size,
    // so the slot fits a size_t on every host.
    static size_t slot(Index i, Index mask) { return static_cast<size_t>(i & mask); }

    void grow() {
        std::vector<OnLine> larger(slots_.size() * 2);
        const Index mask = larger.size() - 1;
        for (Index i = first_; i != past_; ++i) {
            larger[slot(i, mask)] = slots_[slot(i, mask_)];
        }
        slots_.swap(larger);
        mask_ = mask;
    }

    std::vector<OnLine> slots_;
    Index mask_;
    Index first_ = 0;
    Index past_ = 0;
};

}  // namespace pc
