// Where the payloads live in an executable: one read-only object that holds the loader, the
// modem code's six blocks, their lengths, the expected CRC and the label, each part at a
// capacity fixed by the build. Its header has a fixed layout whatever the machine's pointer
// size (a 64-bit host executable, the 32-bit bare PC kernel), and names where each part lies,
// so that fwx-pack can find the object by its mark in any executable that carries one and put
// another release of the payloads in place, without a compiler and without moving anything the
// program points at: a block keeps its start, and only its length changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "images/images.h"

// Capacities: a block holds at most 65,535 bytes (its length is 16 bits).
inline constexpr uint32_t kPayloadBlockCapacity = 65535;
inline constexpr uint32_t kPayloadLabelCapacity = 64;

// The mark the header starts with, found once in an executable that carries the payloads.
inline constexpr char kPayloadMark[16] = {'f', 'w', 'x', '-', 'p', 'a', 'y', 'l',
                                          'o', 'a', 'd', 's', '-', 'v', '1', '\n'};
inline constexpr uint32_t kPayloadLayoutVersion = 2;

// Fixed layout: sixteen bytes of mark, then 32-bit little-endian fields. Offsets are from the
// header's first byte.
struct PayloadHeader {
    char mark[16];
    uint32_t version;
    uint32_t headerBytes;     // sizeof(PayloadHeader)
    uint32_t loaderLengthAt;  // the loader block's 16-bit length
    uint32_t blockLengthsAt;  // the six 16-bit block lengths, in table order
    uint32_t crcAt;           // expectedModemCodeCrc, 16 bits
    uint32_t labelAt;         // the label, NUL-terminated, kPayloadLabelCapacity bytes
    uint32_t loaderBytesAt;   // the loader's bytes, kPayloadBlockCapacity of room
    uint32_t blockBytesAt;    // the six blocks' bytes, kPayloadBlockCapacity of room each
    uint32_t blockCapacity;   // kPayloadBlockCapacity
    uint32_t labelCapacity;   // kPayloadLabelCapacity
    uint32_t flagsAt;         // the payload's flags, 32 bits (kPayloadTestImage)
};

struct PayloadStore {
    PayloadHeader header;
    ImageBlock loader;
    ModemCodeTable modemCode;
    uint16_t expectedCrc;
    char label[kPayloadLabelCapacity];
    uint32_t flags;
    uint8_t loaderBytes[kPayloadBlockCapacity];
    uint8_t blockBytes[kModemCodeBlocks][kPayloadBlockCapacity];
};

// The header as this build lays the store out.
inline constexpr PayloadHeader payloadHeader() {
    PayloadHeader header{
        {},
        kPayloadLayoutVersion,
        static_cast<uint32_t>(sizeof(PayloadHeader)),
        static_cast<uint32_t>(offsetof(PayloadStore, loader) + offsetof(ImageBlock, length)),
        static_cast<uint32_t>(offsetof(PayloadStore, modemCode) +
                              offsetof(ModemCodeTable, lengths)),
        static_cast<uint32_t>(offsetof(PayloadStore, expectedCrc)),
        static_cast<uint32_t>(offsetof(PayloadStore, label)),
        static_cast<uint32_t>(offsetof(PayloadStore, loaderBytes)),
        static_cast<uint32_t>(offsetof(PayloadStore, blockBytes)),
        kPayloadBlockCapacity,
        kPayloadLabelCapacity,
        static_cast<uint32_t>(offsetof(PayloadStore, flags))};
    for (size_t i = 0; i < sizeof header.mark; ++i) {
        header.mark[i] = kPayloadMark[i];
    }
    return header;
}

// The one store of this executable (the generated payload source defines it).
extern const PayloadStore PayloadStoreData;
