/*
 * Presses a stored key on the machine's keyboard, counting each press against a limit.
 */
#include "platform/pc/made_up_keys.h"

#include "platform/pc/dos.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"

namespace pc {

void MadeUpKeys::press(Machine& machine) {
    // Press number kMaxMadeUpKeys still passes; the next one asks DOS to exit.
    if (++count_ > kMaxMadeUpKeys) {
        machine.dos().exit(kBreakExitCode);
    }
    machine.keyboard().press(key_);
}

}  // namespace pc
