// Where the modem code is cut into the six blocks of its table, the same for the build's embed
// step and for fwx-pack.
#pragma once

#include <array>
#include <cstdint>

#include "images/images.h"

inline constexpr uint32_t kAsBuiltModemCodeBytes = 322851;
inline constexpr std::array<uint16_t, kModemCodeBlocks> kAsBuiltLengths = {59950, 60005, 60005,
                                                                           60005, 60005, 22881};

// The as-built cut for the modem code it was made for; any other size is cut evenly, the
// first blocks taking one byte more when the size does not divide by six.
inline std::array<uint16_t, kModemCodeBlocks> cutBlocks(uint32_t total) {
    if (total == kAsBuiltModemCodeBytes) {
        return kAsBuiltLengths;
    }
    std::array<uint16_t, kModemCodeBlocks> lengths{};
    for (uint32_t i = 0; i < kModemCodeBlocks; ++i) {
        lengths[i] = static_cast<uint16_t>(total / kModemCodeBlocks +
                                           (i < total % kModemCodeBlocks ? 1 : 0));
    }
    return lengths;
}

// The table of `size` bytes of modem code at `bytes`, cut as cutBlocks() cuts it.
inline ModemCodeTable cutTable(const uint8_t* bytes, uint32_t size) {
    const auto lengths = cutBlocks(size);
    ModemCodeTable table{};
    uint32_t offset = 0;
    for (uint32_t i = 0; i < kModemCodeBlocks; ++i) {
        table.starts[i] = bytes + offset;
        table.lengths[i] = lengths[i];
        offset += lengths[i];
    }
    return table;
}
