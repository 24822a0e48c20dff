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
};

// The smallest framebuffer the 80x25 cells of 8x16 pixels fit on.
inline constexpr uint32_t kDrawnWidth = 640;
inline constexpr uint32_t kDrawnHeight = 400;

// The framebuffer that the multiboot information block at `block` names (its flags first),
// and what kind of screen it makes.
FramebufferInfo framebufferInfo(const uint8_t* block);

}  // namespace barepc
