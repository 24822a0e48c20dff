// The BIOS handlers in the program's vector table: the timer tick, the keyboard, and the
// IRQs nobody has claimed. They reach the hardware directly and end their own interrupt.
#include "platform/barepc/cpu.h"
#include "platform/barepc/i8042.h"
#include "platform/barepc/machine.h"
#include "platform/firmware/scan_codes.h"

namespace barepc {

BiosData bios;

namespace {

constexpr uint8_t kPauseSequenceTail = 5;  // bytes after E1 of the Pause key's make and break

struct ShiftState {
    bool leftShift = false;
    bool rightShift = false;
    bool ctrl = false;
    bool alt = false;
    bool capsLock = false;
    bool extended = false;       // an E0 prefix came
    uint8_t pauseBytesLeft = 0;  // bytes of a Pause sequence still to skip
};
ShiftState shifts;

bool isLetter(uint8_t character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

// Tracks a modifier key; true when `code` was one.
bool trackModifier(uint8_t code, bool released) {
    const bool down = !released;
    switch (code) {
        case firmware::scan::kLeftShift:
            // E0 2A and E0 AA are the keyboard's own fake shifts around extended keys.
            if (!shifts.extended) {
                shifts.leftShift = down;
            }
            return true;
        case firmware::scan::kRightShift:
            if (!shifts.extended) {
                shifts.rightShift = down;
            }
            return true;
        case firmware::scan::kCtrl:
            shifts.ctrl = down;
            return true;
        case firmware::scan::kAlt:
            shifts.alt = down;
            return true;
        case firmware::scan::kCapsLock:
            if (down) {
                shifts.capsLock = !shifts.capsLock;
            }
            return true;
        default:
            return false;
    }
}

// The key word a make code gives with the shift states, as the BIOS stores it.
uint16_t keyWordOf(uint8_t code) {
    if (shifts.extended || shifts.alt) {
        return firmware::keyWord(code, 0);  // cursor keys, Alt combinations: scan code only
    }
    const bool shift = shifts.leftShift || shifts.rightShift;
    uint8_t character = firmware::scanCharacter(code, shift);
    if (shifts.capsLock && isLetter(character)) {
        character = firmware::scanCharacter(code, !shift);
    }
    if (shifts.ctrl) {
        if (isLetter(character)) {
            character = static_cast<uint8_t>(character & 0x1F);
        } else if (code == firmware::scan::kEnter) {
            character = '\n';
        } else if (code != firmware::scan::kBackspace && code != firmware::scan::kEscape) {
            character = 0;
        }
    }
    return firmware::keyWord(code, character);
}

void takeScanCode(uint8_t byte) {
    if (shifts.pauseBytesLeft > 0) {
        --shifts.pauseBytesLeft;
        return;
    }
    if (byte == firmware::scan::kExtendedPrefix) {
        shifts.extended = true;
        return;
    }
    if (byte == firmware::scan::kPausePrefix) {
        shifts.pauseBytesLeft = kPauseSequenceTail;
        return;
    }
    const bool released = (byte & firmware::scan::kReleaseBit) != 0;
    const auto code = static_cast<uint8_t>(byte & ~firmware::scan::kReleaseBit);
    if (!trackModifier(code, released) && !released) {
        if (shifts.ctrl && code == firmware::scan::kScrollLock) {
            // Ctrl-Break: Ctrl with Scroll Lock, or the Pause key with Ctrl (E0 46).
            firmware::storeCtrlBreak(bios.typeAhead);
            bios.breakSeen = true;
        } else if (shifts.ctrl && shifts.alt && code == firmware::scan::kDelete) {
            i8042::resetCpu();
        } else {
            const uint16_t word = keyWordOf(code);
            if (word != 0 && !bios.typeAhead.push(word)) {
                ++bios.keysDropped;  // the PC beeps here
            }
        }
    }
    shifts.extended = false;
}

}  // namespace

void keyboardInstall() {
    i8042::drain();
    shifts = ShiftState{};
}

namespace i8042 {

void drain() {
    while ((inb(kStatus) & kOutputBufferFull) != 0) {
        static_cast<void>(inb(kData));
    }
}

void resetCpu() {
    while ((inb(kStatus) & kInputBufferFull) != 0) {
    }
    outb(kStatus, kPulseReset);
    haltForever();
}

}  // namespace i8042

void biosTimerHandler() {
    ++bios.tickCount;
    interruptCall(vectorHandler(kUserTickVector));
    picEndOfInterrupt(false);
}

void biosKeyboardHandler() {
    takeScanCode(inb(i8042::kData));
    picEndOfInterrupt(false);
}

void biosUserTickHandler() {}

void biosUnexpectedMasterIrq() {
    ++bios.unexpectedInterrupts;
    picEndOfInterrupt(false);
}

void biosUnexpectedSlaveIrq() {
    ++bios.unexpectedInterrupts;
    picEndOfInterrupt(true);
}

// IRQ 9 is the bus's IRQ 2 line on an AT: the BIOS ends it at the slave and calls vector 0x0A,
// whose handler ends it at the master, as on a PC with one 8259.
void biosCascadeIrq() {
    picSlaveEndOfInterrupt();
    interruptCall(vectorHandler(kCascadeVector));
}

}  // namespace barepc
