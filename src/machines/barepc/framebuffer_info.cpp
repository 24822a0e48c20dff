// The multiboot information's framebuffer fields, read byte by byte at their offsets: the
// fields do not fall on the boundaries a C++ structure would give them (the 64-bit address is
// at 88, the type byte at 109).
#include "machines/barepc/framebuffer_info.h"

#include "machines/barepc/multiboot_info.h"

namespace barepc {

namespace {

uint32_t word32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

bool channelFits(ColourChannel channel, uint8_t bitsPerPixel) {
    return channel.size >= 1 && channel.size <= 8 &&
           channel.position + channel.size <= bitsPerPixel;
}

ScreenKind kindOf(const FramebufferInfo& info) {
    if (info.type == framebuffer_type::kEgaText) {
        return ScreenKind::VgaText;
    }
    const uint64_t bytes = uint64_t{info.pitch} * info.height;
    if (info.address + bytes > (uint64_t{1} << 32)) {
        return ScreenKind::Unreachable;
    }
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
    if (info.type == framebuffer_type::kRgb) {
        const uint8_t* layout = block + field::kRedPosition;
        info.red = ColourChannel{layout[0], layout[1]};
        info.green = ColourChannel{layout[2], layout[3]};
        info.blue = ColourChannel{layout[4], layout[5]};
    }
    info.kind = kindOf(info);
    return info;
}

}  // namespace barepc
