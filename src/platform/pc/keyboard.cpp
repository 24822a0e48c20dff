/*
 * Turns characters and special keys into keystrokes and feeds them one at a time through a one-key
 * buffer at the data port. press queues a key, load moves the oldest into the buffer and requests
 * an interrupt, and reading the data port empties the buffer and loads the next. Keys thus arrive
 * in order, each with its own request.
 */
#include "platform/pc/keyboard.h"

#include "platform/pc/machine.h"

namespace pc {

namespace {

// Set 1 make codes of a US keyboard.
constexpr uint8_t kScanEscape = 0x01;
constexpr uint8_t kScanBackspace = 0x0E;
constexpr uint8_t kScanEnter = 0x1C;
constexpr uint8_t kScanSpace = 0x39;
constexpr uint8_t kScanC = 0x2E;
constexpr uint8_t kScanBreak = 0x46;   // Scroll Lock, Break with Ctrl
constexpr uint8_t kScanDelete = 0x53;  // keypad Del
constexpr char kLetterRows[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// Code of the first key in each row; the others count up from it, so 'd', third in its row, is
// 0x1E + 2 = 0x20.
constexpr uint8_t kLetterRowScan[] = {0x10, 0x1E, 0x2C};

constexpr uint8_t kCharCtrlC = 0x03;
constexpr uint8_t kCharEnter = 0x0D;

// Both cases of a letter share one key, and '5' gives 0x02 + 4 = 0x06. A character without a key
// here gives 0.
uint8_t scanOf(uint8_t character) {
    uint8_t c = character;
    if (c >= 'A' && c <= 'Z') {
        c = static_cast<uint8_t>(c - 'A' + 'a');
    }
    if (c >= '1' && c <= '9') {
        return static_cast<uint8_t>(0x02 + (c - '1'));
    }
    if (c == '0') {
        return 0x0B;
    }
    for (uint8_t row = 0; row < 3; ++row) {
        for (uint8_t i = 0; kLetterRows[row][i] != '\0'; ++i) {
            if (kLetterRows[row][i] == static_cast<char>(c)) {
                return static_cast<uint8_t>(kLetterRowScan[row] + i);
            }
        }
    }
    switch (c) {
        case ' ':
            return kScanSpace;
        case 0x0D:
            return kScanEnter;
        case 0x08:
            return kScanBackspace;
        case 0x1B:
            return kScanEscape;
        case kCharCtrlC:
            return kScanC;
        default:
            return 0;
    }
}

}  // namespace

// The character is kept as given, so 'A' and 'a' differ only there, and one without a key still
// passes with scan code 0.
Keystroke Keystroke::ofChar(uint8_t character) {
    return Keystroke{scanOf(character), character, Kind::Plain};
}
Keystroke Keystroke::ctrlC() {
    return Keystroke{kScanC, kCharCtrlC, Kind::Plain};
}
Keystroke Keystroke::ctrlBreak() {
    return Keystroke{kScanBreak, 0, Kind::CtrlBreak};
}
Keystroke Keystroke::ctrlAltDel() {
    return Keystroke{kScanDelete, 0, Kind::CtrlAltDel};
}
Keystroke Keystroke::enter() {
    return Keystroke{kScanEnter, kCharEnter, Kind::Plain};
}

KeyboardController::KeyboardController(Machine& machine) : machine_(machine) {}

void KeyboardController::press(const Keystroke& key) {
    queue_.push_back(key);
    // While an unread key fills the buffer the new one only waits in the queue; the read that
    // empties the buffer loads it.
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
    // The 8259 latches the rising edge, so the line can drop at once. Left high, it would give no
    // edge for the next key.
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
            // Saved before load() puts the next key in buffer_, so this read returns the key just
            // taken and lastRead_ still describes it to the interrupt handler.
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
