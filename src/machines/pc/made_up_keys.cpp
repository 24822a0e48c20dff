/*
 * Counts the made-up presses and ends the program at the 1001st, before that key reaches the
 * keyboard.
 */
#include "machines/pc/made_up_keys.h"

#include "machines/pc/dos.h"
#include "machines/pc/keyboard.h"
#include "machines/pc/machine.h"

namespace pc {

void MadeUpKeys::press(Machine& machine) {
    if (++count_ > kMaxMadeUpKeys) {
        machine.dos().exit(kBreakExitCode);
    }
    machine.keyboard().press(key_);
}

}  // namespace pc
