// The codes of the PC's text screen, as the program writes them and the machines and their
// consoles take them: the control characters, and the text attribute of each cell with its
// colours.
#pragma once

#include <cstdint>

// Control characters. The BIOS teletype output that standard output and direct console output
// go through obeys four: CR to column 1, LF down a line, BS one column left without erasing,
// BEL without moving. TAB, like every other character, it writes as its glyph.
namespace control {

inline constexpr uint8_t kBell = 0x07;
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kLineFeed = 0x0A;
inline constexpr uint8_t kCarriageReturn = 0x0D;

}  // namespace control

// A text attribute: foreground colour in bits 0 to 2 with its bright bit 3, background colour
// in bits 4 to 6, blink bit 7.
namespace text_attribute {

// The eight colours, PC numbering; with the bright bit, grey is white and brown yellow.
inline constexpr uint8_t kBlack = 0;
inline constexpr uint8_t kBlue = 1;
inline constexpr uint8_t kGreen = 2;
inline constexpr uint8_t kCyan = 3;
inline constexpr uint8_t kRed = 4;
inline constexpr uint8_t kMagenta = 5;
inline constexpr uint8_t kBrown = 6;
inline constexpr uint8_t kGrey = 7;

inline constexpr uint8_t kColourMask = 0x07;
inline constexpr uint8_t kBright = 0x08;
inline constexpr uint8_t kBackgroundShift = 4;
inline constexpr uint8_t kBackgroundMask = kColourMask << kBackgroundShift;
inline constexpr uint8_t kBlink = 0x80;

// The attribute of `foreground` (a colour, with kBright or not) on `background` (a colour).
constexpr uint8_t of(uint8_t foreground, uint8_t background) {
    return static_cast<uint8_t>(((background << kBackgroundShift) & kBackgroundMask) |
                                (foreground & (kBright | kColourMask)));
}

}  // namespace text_attribute
