// The text screen drawn on a linear framebuffer, as UEFI firmware leaves one (through GRUB's
// "gfxpayload=keep"): each cell in the 8x16 screen font in the 16 colours of a VGA, the
// 640x400 pixels of the 80x25 cells centred on the framebuffer, each pixel a square of the
// largest whole number of pixels that fits. The cursor is two lines at the foot of its
// cell, in the cell's foreground colour, as a VGA's. The blink bit of an attribute is the VGA's
// default meaning of it, so the background takes only the low three bits; nothing blinks.
// On a framebuffer whose colours the kernel cannot draw but whose pixels it can write (the
// refusal's screen) the cells are drawn the same way in two pixel values, light for the light
// colours and dark for the others; where 640x400 pixels do not fit, as many cells as fit, from
// the top left corner.
#include <cstdint>

#include "machines/barepc/framebuffer_info.h"
#include "machines/barepc/machine.h"
#include "machines/firmware/screen_font.h"

namespace barepc {

namespace {

constexpr uint32_t kColumns = 80;
constexpr uint32_t kRows = 25;
constexpr uint8_t kCursorFirstRow = 14;

// The VGA's 16 colours as 8-bit red, green and blue.
constexpr uint32_t kVgaColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Grey and the bright colours but dark grey: the light ones, on a screen of two values.
constexpr bool isLight(uint32_t colour) {
    return colour == 7 || colour >= 9;
}

struct Surface {
    volatile uint8_t* origin = nullptr;  // the top left pixel of the cells
    uint32_t pitch = 0;
    uint32_t bytesPerPixel = 0;
    uint32_t scale = 1;
    uint32_t columns = kColumns;  // the cells in view
    uint32_t rows = kRows;
    uint32_t colours[16] = {};  // as pixels of this framebuffer
};
Surface surface;

uint32_t channel(uint32_t value8, ColourChannel layout) {
    return (value8 >> (8u - layout.size)) << layout.position;
}

uint32_t pixelOf(uint32_t rgb, const FramebufferInfo& info) {
    return channel((rgb >> 16) & 0xFF, info.red) | channel((rgb >> 8) & 0xFF, info.green) |
           channel(rgb & 0xFF, info.blue);
}

void putPixels(volatile uint8_t* at, uint32_t pixel, uint32_t count) {
    switch (surface.bytesPerPixel) {
        case 4:
            for (uint32_t i = 0; i < count; ++i) {
                reinterpret_cast<volatile uint32_t*>(at)[i] = pixel;
            }
            return;
        case 3:
            for (uint32_t i = 0; i < count; ++i, at += 3) {
                at[0] = static_cast<uint8_t>(pixel);
                at[1] = static_cast<uint8_t>(pixel >> 8);
                at[2] = static_cast<uint8_t>(pixel >> 16);
            }
            return;
        case 2:
            for (uint32_t i = 0; i < count; ++i) {
                reinterpret_cast<volatile uint16_t*>(at)[i] = static_cast<uint16_t>(pixel);
            }
            return;
        default:
            for (uint32_t i = 0; i < count; ++i) {
                at[i] = static_cast<uint8_t>(pixel);
            }
            return;
    }
}

void paintCell(uint16_t index, uint16_t cell, bool cursor) {
    if (index % kColumns >= surface.columns || index / kColumns >= surface.rows) {
        return;
    }
    const uint8_t* glyph = firmware::kScreenFont[cell & 0xFF];
    const auto attribute = static_cast<uint8_t>(cell >> 8);
    const uint32_t foreground = surface.colours[attribute & 0x0F];
    const uint32_t background = surface.colours[(attribute >> 4) & 0x07];
    const uint32_t scale = surface.scale;
    const uint32_t cellWidth = firmware::kGlyphColumns * scale * surface.bytesPerPixel;
    volatile uint8_t* line = surface.origin +
                             (index / kColumns) * firmware::kGlyphRows * scale * surface.pitch +
                             (index % kColumns) * cellWidth;
    for (uint8_t row = 0; row < firmware::kGlyphRows; ++row) {
        const uint8_t bits = cursor && row >= kCursorFirstRow ? 0xFF : glyph[row];
        for (uint32_t copy = 0; copy < scale; ++copy, line += surface.pitch) {
            volatile uint8_t* at = line;
            for (uint8_t column = 0; column < firmware::kGlyphColumns; ++column) {
                const bool set = (bits & (0x80u >> column)) != 0;
                putPixels(at, set ? foreground : background, scale);
                at += scale * surface.bytesPerPixel;
            }
        }
    }
}

volatile uint8_t* framebufferAt(uint64_t address) {
    return reinterpret_cast<volatile uint8_t*>(static_cast<uintptr_t>(address & 0xFFFFFFFFu));
}

// The cells' place on the framebuffer at `base` (as the kernel reaches it), and the screen
// cleared to `background`, what the firmware and the boot menu left around the cells going
// with it, once.
void surfaceInstall(const FramebufferInfo& info, volatile uint8_t* base, uint32_t background) {
    surface.bytesPerPixel = (info.bitsPerPixel + 7u) / 8u;
    surface.pitch = info.pitch;
    const uint32_t across = info.width / kDrawnWidth;
    const uint32_t down = info.height / kDrawnHeight;
    surface.scale = across < down ? across : down;
    uint32_t left = 0;
    uint32_t top = 0;
    if (surface.scale == 0) {
        surface.scale = 1;
        surface.columns = info.width / firmware::kGlyphColumns;
        surface.rows = info.height / firmware::kGlyphRows;
    } else {
        left = (info.width - kDrawnWidth * surface.scale) / 2;
        top = (info.height - kDrawnHeight * surface.scale) / 2;
    }
    surface.origin = base + top * info.pitch + left * surface.bytesPerPixel;
    for (uint32_t y = 0; y < info.height; ++y) {
        putPixels(base + y * info.pitch, background, info.width);
    }
    screenDrawWith(paintCell);
}

}  // namespace

void drawnScreenInstall(const FramebufferInfo& info) {
    for (uint32_t i = 0; i < 16; ++i) {
        surface.colours[i] = pixelOf(kVgaColours[i], info);
    }
    surfaceInstall(info, framebufferAt(info.address), surface.colours[0]);
}

void plainScreenInstall(const FramebufferInfo& info, volatile uint8_t* base) {
    const auto* palette = reinterpret_cast<const uint8_t*>(uintptr_t{info.paletteAddress});
    const PlainPixels pixels = plainPixels(info, info.paletteAddress != 0 ? palette : nullptr);
    for (uint32_t i = 0; i < 16; ++i) {
        surface.colours[i] = isLight(i) ? pixels.light : pixels.dark;
    }
    surfaceInstall(info, base, pixels.dark);
}

}  // namespace barepc
