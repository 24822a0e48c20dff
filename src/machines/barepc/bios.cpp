// The BIOS handlers in the program's vector table: the timer tick, the keyboard, and the
// IRQs nobody has claimed. They reach the hardware directly and end their own interrupt.
#include "machines/barepc/bios_data_area.h"
#include "machines/barepc/cpu.h"
#include "machines/barepc/i8042.h"
#include "machines/barepc/machine.h"
#include "machines/firmware/scan_codes.h"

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

namespace {

namespace bda = bios_data;

uint16_t biosWord(uint32_t offset) {
    return bda::at<uint16_t>(offset);
}

// Keys typed while the PC booted are waiting in the real-mode BIOS's buffer: they become the
// first keys of ours, as they would be for a DOS program. A buffer that does not look like
// one (a loader that left the area in another state) is ignored.
void takeBootKeys() {
    const uint16_t start = biosWord(bda::kKeyBufferStart);
    const uint16_t end = biosWord(bda::kKeyBufferEnd);
    uint16_t head = biosWord(bda::kKeyHead);
    const uint16_t tail = biosWord(bda::kKeyTail);
    const auto inside = [&](uint16_t offset) {
        return offset >= start && offset < end && (offset - start) % 2 == 0;
    };
    if (start >= end || end > bda::kSize || !inside(head) || !inside(tail)) {
        return;
    }
    while (head != tail && bios.typeAhead.push(biosWord(head))) {
        head = static_cast<uint16_t>(head + 2 == end ? start : head + 2);
    }
}

}  // namespace

namespace {

// What the controller's output buffer holds, read with its status: a mouse's byte is no key.
void takeControllerByte() {
    const uint8_t status = inb(i8042::kStatus);
    const uint8_t byte = inb(i8042::kData);
    if ((status & i8042::kAuxiliaryData) == 0) {
        takeScanCode(byte);
    }
}

}  // namespace

void keyboardInstall() {
    shifts = ShiftState{};
    takeBootKeys();
    bios.keyboardMissing = !i8042::present();
    if (bios.keyboardMissing) {
        screenNotice(24, "fwx-pc: no keyboard controller found; keys cannot be read (use /p)");
        return;
    }
    // What waits in the controller now came before our handler: it is taken as the handler
    // takes it. Left there, it would hold the output buffer full and no IRQ 1 would come again.
    for (uint32_t polls = 0;
         polls < i8042::kPatience && (inb(i8042::kStatus) & i8042::kOutputBufferFull) != 0;
         ++polls) {
        takeControllerByte();
    }
}

namespace i8042 {

bool present() {
    return inb(kStatus) != kNoController;
}

void drain() {
    for (uint32_t polls = 0; polls < kPatience && (inb(kStatus) & kOutputBufferFull) != 0;
         ++polls) {
        static_cast<void>(inb(kData));
    }
}

namespace {

// The chipset's reset control register (PCI chipsets since the PIIX): bit 1 asks for a hard
// reset, and a rising edge of bit 2 starts it.
constexpr uint16_t kResetControl = 0xCF9;
constexpr uint8_t kHardReset = 0x02;
constexpr uint8_t kResetNow = 0x04;

// Some microseconds: reads of the controller's status port, a slow ISA port.
void pause(uint32_t reads) {
    for (uint32_t i = 0; i < reads; ++i) {
        static_cast<void>(inb(kStatus));
    }
}

}  // namespace

void resetCpu() {
    cli();
    for (uint32_t polls = 0; polls < kPatience && (inb(kStatus) & kInputBufferFull) != 0; ++polls) {
    }
    outb(kStatus, kPulseReset);
    pause(kPatience);
    outb(kResetControl, kHardReset);
    outb(kResetControl, kHardReset | kResetNow);
    pause(kPatience);
    // An interrupt with no interrupt table shuts the CPU down, which restarts the PC.
    const struct __attribute__((packed)) {
        uint16_t limit;
        uint32_t base;
    } none = {0, 0};
    asm volatile("lidt %0\n\tint3" : : "m"(none));
    haltForever();
}

}  // namespace i8042

void biosTimerHandler() {
    ++bios.tickCount;
    interruptCall(vectorHandler(kUserTickVector));
    picEndOfInterrupt(false);
}

void biosKeyboardHandler() {
    takeControllerByte();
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
