// What a console gives a program that waits for a key when no key will ever come (standard
// input at its end, a key script used up): a made-up keystroke, so that a run never hangs on a
// keyboard that is not there. Which key that is belongs to the console that knows its keyboard
// is gone, not to DOS.
//
// A program that goes on waiting after kMaxMadeUpKeys of them would wait forever (its keyboard
// handler swallows them, or it ignores the answer): it is ended as Ctrl-Break ends a program,
// with exit code 0x23.
#pragma once

#include <cstdint>

#include "machines/pc/console.h"

namespace pc {

class MadeUpKeys {
  public:
    static constexpr uint32_t kMaxMadeUpKeys = 1000;

    explicit MadeUpKeys(Keystroke key) : key_(key) {}

    // Presses the made-up key on `machine`'s keyboard controller, or ends the program when
    // kMaxMadeUpKeys have been made up before (then it does not return).
    void press(Machine& machine);
    // Keys made up so far, the one that ended the program included.
    uint32_t count() const { return count_; }

  private:
    Keystroke key_;
    uint32_t count_ = 0;
};

}  // namespace pc
