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
        savedKeyboardVector = vectorRead(vectors::kKeyboard);
        vectorWrite(vectors::kKeyboard, keyboardIsr);
        keyboardIsLocked = true;
    }
    interruptsRestore(state);
}

void keyboardUnlock() {
    const InterruptState state = interruptsSaveAndDisable();
    if (keyboardIsLocked) {
        vectorWrite(vectors::kKeyboard, savedKeyboardVector);
        keyboardIsLocked = false;
    }
    interruptsRestore(state);
}

void keyboardIsr() {
    if ((portRead(keyboard_controller::kStatusPort) &
         keyboard_controller::status::kOutputBufferFull) != 0) {
        portRead(keyboard_controller::kDataPort);
    }
    portWrite(pic::kCommandPort, pic::command::kNonSpecificEoi);
}

void keyboardLockReset() {
    savedKeyboardVector = nullptr;
    keyboardIsLocked = false;
}
