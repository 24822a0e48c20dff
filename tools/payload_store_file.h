// The payload store as it lies in an executable file (fwx, the bare PC's kernel or its boot
// image): found by its mark, every part checked to lie inside the file apart from the others,
// read, and given other payloads in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

// An executable that carries the payloads is a few megabytes; nothing larger is read.
inline constexpr size_t kMaxExecutableBytes = size_t{256} * 1024 * 1024;

// Where the store's parts lie in a file: offsets from the file's start.
struct StoreLayout {
    size_t at = 0;  // the header's first byte
    size_t loaderLength = 0;
    size_t blockLengths = 0;
    size_t crc = 0;
    size_t label = 0;
    size_t loaderBytes = 0;
    size_t blockBytes = 0;
    uint32_t blockCapacity = 0;
    uint32_t labelCapacity = 0;
    size_t flags = 0;  // the payload's 32-bit flags (kPayloadTestImage)
};

// What a store carries.
struct CarriedPayloads {
    uint16_t crc = 0;
    std::string label;  // as stored, up to its NUL
    uint32_t loaderBytes = 0;
    uint32_t modemCodeBytes = 0;
    bool testImage = false;  // the build's generated test image, not modem firmware
};

// The one store of `file` (the content of the file `name`). The failure is one line naming
// the file: no store, more than one mark, a layout this tool does not know, a store cut short
// or damaged.
fwx::Result<StoreLayout> findStore(const std::string& file, const std::string& name);

// What the store at `store` of `file` carries.
CarriedPayloads carriedPayloads(const std::string& file, const StoreLayout& store);

// Puts `loader` and `modemCode` (raw records, the latter cut into the six blocks as the build
// cuts it), their CRC-16 and `label` into the store at `store` of `file`, each at the start of
// its room, the rest of the room zero; the payload is then no longer marked as the test
// image. The failure (a part larger than its room, or empty) is
// what the store holds, to follow the file's name; `file` is then as it was.
fwx::Status putPayloads(std::string& file, const StoreLayout& store,
                        const std::vector<uint8_t>& loader, const std::vector<uint8_t>& modemCode,
                        const std::string& label);
