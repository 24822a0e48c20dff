// The 8x16 font of the bare PC's text screen on a framebuffer, as a VGA's BIOS has one for its
// text mode; also what reads such a screen back from its pixels (see screen_font.cpp for its
// source and licence).
#pragma once

#include <cstdint>

namespace firmware {

inline constexpr uint8_t kGlyphColumns = 8;
inline constexpr uint8_t kGlyphRows = 16;

// The glyph of each code page 437 character: one byte a row from the top, the leftmost pixel
// in bit 7.
extern const uint8_t kScreenFont[256][kGlyphRows];

}  // namespace firmware
