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

// With kFramebuffer: the byte at this offset of the block gives the screen's kind.
inline constexpr uint32_t kFramebufferTypeOffset = 110;
inline constexpr uint8_t kFramebufferEgaText = 2;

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
