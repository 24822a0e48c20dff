// What the boot loader says of the screen it left (the multiboot information's framebuffer
// fields), and whether the bare PC can draw its text screen there.
#pragma once

#include <cstdint>

namespace barepc {

enum class ScreenKind : uint8_t {
    VgaText,      // no framebuffer named, or the EGA text page: VGA text mode as a BIOS sets it
    Drawn,        // a linear RGB framebuffer the text screen is drawn on
    Unreachable,  // a framebuffer above 4 GiB, out of reach with paging off
    Undrawable,   // a framebuffer of a depth, layout or size the kernel cannot draw on
};

struct ColourChannel {
    uint8_t position;  // of the channel's lowest bit in a pixel
    uint8_t size;      // in bits, 1 to 8
};

struct FramebufferInfo {
    ScreenKind kind = ScreenKind::VgaText;
    uint64_t address = 0;
    uint32_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t type = 0;
    ColourChannel red{};
    ColourChannel green{};
    ColourChannel blue{};
    uint32_t paletteAddress = 0;  // an indexed framebuffer's: three bytes an entry, red first
    uint16_t paletteSize = 0;     // entries
};

// Two pixel values of a framebuffer: one that shows light, one that shows dark.
struct PlainPixels {
    uint32_t light = 0;
    uint32_t dark = 0;
};

// The smallest framebuffer the 80x25 cells of 8x16 pixels fit on.
inline constexpr uint32_t kDrawnWidth = 640;
inline constexpr uint32_t kDrawnHeight = 400;

// The framebuffer that the multiboot information block at `block` names (its flags first),
// and what kind of screen it makes.
FramebufferInfo framebufferInfo(const uint8_t* block);

// Whether pixels can still be written to a framebuffer the text screen cannot be drawn on in
// its colours: indexed or RGB, of whole bytes a pixel (8, 15, 16, 24 or 32 bits), lines at
// least as long as its width and room for one cell. Wherever it lies: one above 4 GiB is
// written through a window of paging.
bool pixelsWritable(const FramebufferInfo& info);

// The two values to draw with there: for an RGB framebuffer every bit of the pixel set (white,
// whatever its layout) and none; for an indexed one the brightest and the darkest of the
// `info.paletteSize` entries at `palette` (none: a VGA's white 15 and black 0).
PlainPixels plainPixels(const FramebufferInfo& info, const uint8_t* palette);

}  // namespace barepc
