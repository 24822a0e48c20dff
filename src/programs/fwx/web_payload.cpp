// The payloads of two Intel HEX files dropped on the page, for the runs of this page only:
// read and checked by fwx-pack's reader, cut into the modem code's blocks as the build cuts
// them, and laid out as this module's payload store, which the page's worker puts over the one
// the module carries before the program starts (as fwx-pack puts them in an executable: every
// block keeps its start, only the bytes, the lengths, the CRC and the label change).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "block_cut.h"
#include "hexfile.h"
#include "images/crc.h"
#include "images/payload_store.h"

namespace {

std::vector<uint8_t> packed;
std::string packText;

void writeLe16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

std::string hex4(uint16_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += kDigits[(value >> shift) & 0xF];
    }
    return text;
}

}  // namespace

extern "C" {

// Checks and packs the two files; returns the address of the packed store (its size is
// fwx_web_payload_store_size()), or 0 when a file is refused. fwx_web_pack_text() says what
// was packed (the label, the CRC-16 and the sizes) or why not ("<file>:<line>: ...").
EMSCRIPTEN_KEEPALIVE uintptr_t fwx_web_pack_payload(const char* loaderPath,
                                                    const char* modemCodePath, const char* label) {
    packed.clear();
    const std::string name = label;
    if (name.size() >= kPayloadLabelCapacity) {
        packText =
            "the label is longer than " + std::to_string(kPayloadLabelCapacity - 1) + " bytes";
        return 0;
    }
    fwx::Result<HexImage> loader = readHexImage(loaderPath, kPayloadBlockCapacity);
    if (!loader) {
        packText = loader.failure().message;
        return 0;
    }
    fwx::Result<HexImage> modemCode =
        readHexImage(modemCodePath, kPayloadBlockCapacity * kModemCodeBlocks);
    if (!modemCode) {
        packText = modemCode.failure().message;
        return 0;
    }
    if (loader->bytes.empty() || modemCode->bytes.size() < kModemCodeBlocks) {
        packText = std::string(modemCodePath) +
                   ": the payloads need a loader and at least six bytes of modem code";
        return 0;
    }
    const PayloadHeader header = payloadHeader();
    const auto* store = reinterpret_cast<const uint8_t*>(&PayloadStoreData);
    packed.assign(store, store + sizeof(PayloadStore));

    const auto lengths = cutBlocks(static_cast<uint32_t>(modemCode->bytes.size()));
    ModemCodeTable table{};
    size_t offset = 0;
    for (uint32_t i = 0; i < kModemCodeBlocks; ++i) {
        table.starts[i] = modemCode->bytes.data() + offset;
        table.lengths[i] = lengths[i];
        uint8_t* room = packed.data() + header.blockBytesAt + size_t{i} * header.blockCapacity;
        std::fill(room, room + header.blockCapacity, uint8_t{0});
        std::copy_n(modemCode->bytes.begin() + static_cast<std::ptrdiff_t>(offset), lengths[i],
                    room);
        writeLe16(packed, header.blockLengthsAt + 2 * i, lengths[i]);
        offset += lengths[i];
    }
    uint8_t* loaderRoom = packed.data() + header.loaderBytesAt;
    std::fill(loaderRoom, loaderRoom + header.blockCapacity, uint8_t{0});
    std::copy(loader->bytes.begin(), loader->bytes.end(), loaderRoom);
    writeLe16(packed, header.loaderLengthAt, static_cast<uint16_t>(loader->bytes.size()));
    const uint16_t crc = imageCrc(table);
    writeLe16(packed, header.crcAt, crc);
    uint8_t* labelRoom = packed.data() + header.labelAt;
    std::fill(labelRoom, labelRoom + header.labelCapacity, uint8_t{0});
    std::copy(name.begin(), name.end(), labelRoom);

    packText = (name.empty() ? std::string("unnamed") : name) + "; modem code CRC-16 " + hex4(crc) +
               "; loader " + std::to_string(loader->bytes.size()) + " bytes, modem code " +
               std::to_string(modemCode->bytes.size()) + " bytes";
    return reinterpret_cast<uintptr_t>(packed.data());
}

EMSCRIPTEN_KEEPALIVE const char* fwx_web_pack_text() {
    return packText.c_str();
}

// Where the module's own store lies, and its size.
EMSCRIPTEN_KEEPALIVE uintptr_t fwx_web_payload_store() {
    return reinterpret_cast<uintptr_t>(&PayloadStoreData);
}

EMSCRIPTEN_KEEPALIVE uint32_t fwx_web_payload_store_size() {
    return static_cast<uint32_t>(sizeof(PayloadStore));
}
}
