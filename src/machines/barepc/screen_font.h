// The 8x16 font the bare PC draws its text screen with on a framebuffer (see screen_font.cpp
// for its source and licence).
#pragma once

#include <cstdint>

namespace barepc {

inline constexpr uint8_t kGlyphColumns = 8;
inline constexpr uint8_t kGlyphRows = 16;

// The glyph of each code page 437 character: one byte a row from the top, the leftmost pixel
// in bit 7.
extern const uint8_t kScreenFont[256][kGlyphRows];

}  // namespace barepc
