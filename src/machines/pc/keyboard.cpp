#include "machines/pc/keyboard.h"

#include "machines/firmware/scan_codes.h"
#include "machines/firmware/type_ahead.h"
#include "machines/pc/machine.h"
#include "platform/text_codes.h"

namespace pc {

namespace {

// The key of `character` on a US keyboard; Ctrl-C is the C key.
uint8_t scanOf(uint8_t character) {
    if (character == firmware::kCtrlCCharacter) {
        return firmware::scan::kC;
    }
    return firmware::scanCodeOf(character, nullptr);
}

}  // namespace

Keystroke Keystroke::ofChar(uint8_t character) {
    return Keystroke{scanOf(character), character, Kind::Plain};
}
Keystroke Keystroke::ctrlC() {
    return Keystroke{firmware::scan::kC, firmware::kCtrlCCharacter, Kind::Plain};
}
Keystroke Keystroke::ctrlBreak() {
    return Keystroke{firmware::scan::kScrollLock, 0, Kind::CtrlBreak};
}
Keystroke Keystroke::ctrlAltDel() {
    return Keystroke{firmware::scan::kDelete, 0, Kind::CtrlAltDel};
}
Keystroke Keystroke::enter() {
    return Keystroke{firmware::scan::kEnter, control::kCarriageReturn, Kind::Plain};
}

KeyboardController::KeyboardController(Machine& machine) : machine_(machine) {}

void KeyboardController::press(const Keystroke& key) {
    queue_.push_back(key);
    if (!full_) {
        load();
    }
}

void KeyboardController::load() {
    if (queue_.empty()) {
        return;
    }
    buffer_ = queue_.front();
    queue_.pop_front();
    full_ = true;
    machine_.pic().setLine(pic::kKeyboardIrq, true);
    machine_.pic().setLine(pic::kKeyboardIrq, false);
}

uint8_t KeyboardController::portRead(uint16_t offset) {
    if (offset == keyboard_controller::kStatusPort - keyboard_controller::kDataPort) {
        return full_ ? keyboard_controller::status::kOutputBufferFull : 0;
    }
    if (offset == 0) {
        // Reading an empty buffer gives the last byte again, as the 8042 does.
        if (full_) {
            lastRead_ = buffer_;
            full_ = false;
            load();
        }
        return lastRead_.scanCode;
    }
    return 0xFF;
}

void KeyboardController::portWrite(uint16_t /*offset*/, uint8_t /*value*/) {
    // Controller commands (LEDs, rates) change nothing the program can see.
}

}  // namespace pc
