/*
 * Maps make codes to characters through two tables indexed by the code, and characters back to
 * codes by searching the same tables, so the two directions cannot disagree.
 */
#include "machines/firmware/scan_codes.h"

namespace firmware {

namespace {

// Make codes 0x00 to 0x39: unshifted and shifted characters.
constexpr uint8_t kCodes = 0x3A;
// A \0 marks a key that types no character. The literal is split after \x1b because a hex escape
// would take in the digits that follow.
constexpr char kPlain[kCodes + 1] =
    "\0\x1b"
    "1234567890-=\x08\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
constexpr char kShifted[kCodes + 1] =
    "\0\x1b"
    "!@#$%^&*()_+\x08\t"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
static_assert(sizeof kPlain == kCodes + 1 && sizeof kShifted == kCodes + 1);

}  // namespace

uint8_t scanCharacter(uint8_t scanCode, bool shifted) {
    if (scanCode >= kCodes) {
        return 0;
    }
    return static_cast<uint8_t>(shifted ? kShifted[scanCode] : kPlain[scanCode]);
}

uint8_t scanCodeOf(uint8_t character, bool* shifted) {
    // Without this, 0 would match the first key that types nothing.
    if (character == 0) {
        return 0;
    }
    // Unshifted keys first: '*' is the keypad's key, not Shift-8.
    for (uint8_t pass = 0; pass < 2; ++pass) {
        const bool shift = pass == 1;
        // 'A' fails the unshifted pass and is found at 0x1E in the shifted one.
        for (uint8_t code = 1; code < kCodes; ++code) {
            if (scanCharacter(code, shift) == character) {
                if (shifted != nullptr) {
                    *shifted = shift;
                }
                return code;
            }
        }
    }
    return 0;
}

}  // namespace firmware
