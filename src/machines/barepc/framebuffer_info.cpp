// The multiboot information's framebuffer fields, read byte by byte at their offsets: the
// fields do not fall on the boundaries a C++ structure would give them (the 64-bit address is
// at 88, the type byte at 109).
#include "machines/barepc/framebuffer_info.h"

#include "machines/barepc/multiboot_info.h"
#include "machines/firmware/screen_font.h"

namespace barepc {

namespace {

constexpr uint8_t kVgaWhite = 15;
constexpr uint8_t kVgaBlack = 0;
constexpr uint32_t kIndexedLimit = 256;

// Assembles a little-endian value from single bytes, so `at` needs no alignment. Each byte is
// widened before its shift: a byte of 0x80 or more shifted left by 24 as a plain int would run
// into the sign bit.
uint32_t word32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Keeps channel() in drawn_screen.cpp within range, as it shifts right by 8 - size. The sum is
// taken as int and cannot wrap at 256: position 11 with size 5 ends at bit 16, which fits 16 bits
// a pixel but not 15.
bool channelFits(ColourChannel channel, uint8_t bitsPerPixel) {
    return channel.size >= 1 && channel.size <= 8 &&
           channel.position + channel.size <= bitsPerPixel;
}

// The order decides which kind wins: a framebuffer past 4 GiB is Unreachable even if its depth or
// layout could not be drawn either.
ScreenKind kindOf(const FramebufferInfo& info) {
    if (info.type == framebuffer_type::kEgaText) {
        return ScreenKind::VgaText;
    }
    // Multiplied in 64 bits, since pitch times height may pass 32. A framebuffer ending exactly at
    // 4 GiB still counts as reachable.
    const uint64_t bytes = uint64_t{info.pitch} * info.height;
    if (info.address + bytes > (uint64_t{1} << 32)) {
        return ScreenKind::Unreachable;
    }
    // Rounds up to whole bytes, so 15 bits a pixel take 2.
    const uint32_t bytesPerPixel = (info.bitsPerPixel + 7u) / 8u;
    const bool knownDepth = info.bitsPerPixel == 15 || info.bitsPerPixel == 16 ||
                            info.bitsPerPixel == 24 || info.bitsPerPixel == 32;
    if (info.type != framebuffer_type::kRgb || !knownDepth ||
        !channelFits(info.red, info.bitsPerPixel) || !channelFits(info.green, info.bitsPerPixel) ||
        !channelFits(info.blue, info.bitsPerPixel) || info.width < kDrawnWidth ||
        info.height < kDrawnHeight || uint64_t{info.pitch} < uint64_t{info.width} * bytesPerPixel) {
        return ScreenKind::Undrawable;
    }
    return ScreenKind::Drawn;
}

}  // namespace

FramebufferInfo framebufferInfo(const uint8_t* block) {
    FramebufferInfo info;
    if ((word32(block) & multiboot_flags::kFramebuffer) == 0) {
        return info;
    }
    namespace field = framebuffer_field;
    info.address = uint64_t{word32(block + field::kAddress)} |
                   uint64_t{word32(block + field::kAddress + 4)} << 32;
    info.pitch = word32(block + field::kPitch);
    info.width = word32(block + field::kWidth);
    info.height = word32(block + field::kHeight);
    info.bitsPerPixel = block[field::kBitsPerPixel];
    info.type = block[field::kType];
    // The type selects how the colour fields are read; for other types the channels and the
    // palette keep their zero defaults.
    if (info.type == framebuffer_type::kRgb) {
        const uint8_t* layout = block + field::kRedPosition;
        info.red = ColourChannel{layout[0], layout[1]};
        info.green = ColourChannel{layout[2], layout[3]};
        info.blue = ColourChannel{layout[4], layout[5]};
    } else if (info.type == framebuffer_type::kIndexed) {
        // Where GRUB writes them, as the RGB layout (see multiboot_info.h).
        info.paletteAddress = word32(block + field::kPaletteAddress);
        info.paletteSize =
            static_cast<uint16_t>(block[field::kPaletteSize] | block[field::kPaletteSize + 1] << 8);
    }
    // Comes last because kindOf judges by the fields filled in above.
    info.kind = kindOf(info);
    return info;
}

bool pixelsWritable(const FramebufferInfo& info) {
    const uint8_t bits = info.bitsPerPixel;
    const bool wholeBytes = bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
    return (info.type == framebuffer_type::kIndexed || info.type == framebuffer_type::kRgb) &&
           wholeBytes && info.width >= firmware::kGlyphColumns &&
           info.height >= firmware::kGlyphRows &&
           uint64_t{info.pitch} >= uint64_t{info.width} * ((bits + 7u) / 8u);
}

PlainPixels plainPixels(const FramebufferInfo& info, const uint8_t* palette) {
    if (info.type != framebuffer_type::kIndexed) {
        // Shifting a 32-bit 1 by 32 is undefined, hence the separate case; 15 bits give 0x7FFF.
        const uint32_t all = info.bitsPerPixel >= 32 ? 0xFFFFFFFFu : (1u << info.bitsPerPixel) - 1;
        return PlainPixels{all, 0};
    }
    if (palette == nullptr || info.paletteSize == 0) {
        return PlainPixels{kVgaWhite, kVgaBlack};
    }
    // No more entries than a pixel of 8 bits names.
    const uint32_t entries = info.paletteSize < kIndexedLimit ? info.paletteSize : kIndexedLimit;
    // An unweighted sum, 0 to 765; entries lie three bytes apart.
    const auto brightness = [palette](uint32_t entry) {
        const uint8_t* rgb = palette + entry * 3;
        return uint32_t{rgb[0]} + rgb[1] + rgb[2];
    };
    // Both start at entry 0, so the search begins at 1. Strict comparisons keep the lowest index
    // among equals: sums 0, 510, 765, 765 give light 2 and dark 0.
    PlainPixels pixels;
    for (uint32_t entry = 1; entry < entries; ++entry) {
        if (brightness(entry) > brightness(pixels.light)) {
            pixels.light = entry;
        }
        if (brightness(entry) < brightness(pixels.dark)) {
            pixels.dark = entry;
        }
    }
    return pixels;
}

}  // namespace barepc
