// The keyboard lock: while the modem's flash is rewritten, every key is taken from the
// keyboard controller and thrown away, Ctrl-Alt-Del and Ctrl-Break included.
#include "platform/platform.h"
#include "seriallink/link.h"
#include "seriallink/link_state.h"

namespace {

// The lock's run state: keyboardLockReset puts a fresh one in place.
struct KeyboardLockState {
    InterruptHandler savedKeyboardVector = nullptr;
    bool keyboardIsLocked = false;
};
KeyboardLockState lock;

}  // namespace

void keyboardLock() {
    const InterruptState state = interruptsSaveAndDisable();
    if (!lock.keyboardIsLocked) {
        lock.savedKeyboardVector = vectorRead(vectors::kKeyboard);
        vectorWrite(vectors::kKeyboard, keyboardIsr);
        lock.keyboardIsLocked = true;
    }
    interruptsRestore(state);
}

void keyboardUnlock() {
    const InterruptState state = interruptsSaveAndDisable();
    if (lock.keyboardIsLocked) {
        vectorWrite(vectors::kKeyboard, lock.savedKeyboardVector);
        lock.keyboardIsLocked = false;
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
    lock = KeyboardLockState{};
}
