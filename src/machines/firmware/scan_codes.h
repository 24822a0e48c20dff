// Scan code set 1 of a US keyboard, as the keyboard controller delivers it at port 0x60 with
// translation on: the characters each key types, written once for both PCs (the PC model
// makes strokes from characters, the bare PC turns strokes into characters).
#pragma once

#include <cstdint>

namespace firmware {

namespace scan {
inline constexpr uint8_t kEscape = 0x01;
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kTab = 0x0F;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kCtrl = 0x1D;
inline constexpr uint8_t kLeftShift = 0x2A;
inline constexpr uint8_t kC = 0x2E;
inline constexpr uint8_t kRightShift = 0x36;
inline constexpr uint8_t kAlt = 0x38;
inline constexpr uint8_t kSpace = 0x39;
inline constexpr uint8_t kCapsLock = 0x3A;
inline constexpr uint8_t kScrollLock = 0x46;  // Break with Ctrl
inline constexpr uint8_t kDelete = 0x53;      // keypad Del
inline constexpr uint8_t kExtendedPrefix = 0xE0;
inline constexpr uint8_t kPausePrefix = 0xE1;
inline constexpr uint8_t kReleaseBit = 0x80;
}  // namespace scan

// The character of make code `scanCode` unshifted (`shifted` false) or with Shift; 0 for a
// key that types no character or a code outside the table.
uint8_t scanCharacter(uint8_t scanCode, bool shifted);

// The make code of the key that types `character` unshifted or with Shift; 0 when no key
// does. `shifted` (when not null) tells whether Shift is needed.
uint8_t scanCodeOf(uint8_t character, bool* shifted);

}  // namespace firmware
