// The keyboard lock: while the modem's flash is rewritten, every key is taken from the
// keyboard controller and thrown away, Ctrl-Alt-Del and Ctrl-Break included.
#include "platform/platform.h"
#include "seriallink/link.h"
#include "seriallink/link_state.h"

namespace {

InterruptHandler savedKeyboardVector = nullptr;
bool keyboardIsLocked = false;

}  // namespace

void keyboardLock() {
    const InterruptState state = interruptsSaveAndDisable();
    if (!keyboardIsLocked) {
        savedKeyboardVector = vectorRead(kKeyboardVector);
        vectorWrite(kKeyboardVector, keyboardIsr);
        keyboardIsLocked = true;
    }
    interruptsRestore(state);
}

void keyboardUnlock() {
    const InterruptState state = interruptsSaveAndDisable();
    if (keyboardIsLocked) {
        vectorWrite(kKeyboardVector, savedKeyboardVector);
        keyboardIsLocked = false;
    }
    interruptsRestore(state);
}

void keyboardIsr() {
    if ((portRead(kKeyboardStatusPort) & kKeyboardOutputFull) != 0) {
        portRead(kKeyboardDataPort);
    }
    portWrite(kPicCommandPort, kNonSpecificEoi);
}

void keyboardLockReset() {
    savedKeyboardVector = nullptr;
    keyboardIsLocked = false;
}
