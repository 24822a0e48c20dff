// The information block a multiboot (version 1) loader hands the kernel in EBX: the fields
// the bare PC reads, at their offsets in the block.
#pragma once

#include <cstdint>

namespace barepc {

inline constexpr uint32_t kMultibootLoaderMagic = 0x2BADB002;  // in EAX at the entry

namespace multiboot_flags {
inline constexpr uint32_t kCommandLine = 1u << 2;
inline constexpr uint32_t kModules = 1u << 3;
inline constexpr uint32_t kFramebuffer = 1u << 12;
}  // namespace multiboot_flags

// With kFramebuffer: the screen the loader left, at these offsets of the block. The address
// is 64 bits wide; the colour layout of an RGB framebuffer is a position and a size a channel.
// The layout starts at 112, not right after the type byte: GRUB's own declaration of the
// block puts it in a union with the palette's 32-bit address, aligned to 4 (seen under UEFI:
// 110 and 111 hold zeros, 112 to 117 red 16/8, green 8/8, blue 0/8).
namespace framebuffer_field {
inline constexpr uint32_t kAddress = 88;
inline constexpr uint32_t kPitch = 96;  // bytes from one line to the next
inline constexpr uint32_t kWidth = 100;
inline constexpr uint32_t kHeight = 104;
inline constexpr uint32_t kBitsPerPixel = 108;
inline constexpr uint32_t kType = 109;
inline constexpr uint32_t kRedPosition = 112;     // then red size, green, green size, blue, ...
inline constexpr uint32_t kPaletteAddress = 112;  // of an indexed framebuffer, in their place
inline constexpr uint32_t kPaletteSize = 116;     // 16 bits: the palette's entries
inline constexpr uint32_t kEnd = 118;
}  // namespace framebuffer_field

namespace framebuffer_type {
inline constexpr uint8_t kIndexed = 0;
inline constexpr uint8_t kRgb = 1;
inline constexpr uint8_t kEgaText = 2;
}  // namespace framebuffer_type

struct MultibootInfo {
    uint32_t flags;
    uint32_t memLower;
    uint32_t memUpper;
    uint32_t bootDevice;
    uint32_t commandLine;  // physical address of a NUL-terminated string
    uint32_t moduleCount;
    uint32_t modules;  // physical address of moduleCount MultibootModule entries
};

struct MultibootModule {
    uint32_t start;
    uint32_t end;     // one past the last byte
    uint32_t string;  // physical address of the module's NUL-terminated string, or 0
    uint32_t reserved;
};
static_assert(sizeof(MultibootModule) == 16);

}  // namespace barepc
