// The payloads of two Intel HEX files dropped on the page, for the runs of this page only:
// read and checked by fwx-pack's reader, and put in a copy of this module's payload store by
// fwx-pack's own code, as fwx-pack puts them in an executable (every block keeps its start,
// only the bytes, the lengths, the CRC and the label change). The page's worker lays the copy
// over the store the module carries before the program starts.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>

#include "common/shown_text.h"
#include "hexfile.h"
#include "images/payload_store.h"
#include "payload_store_file.h"

namespace {

std::string packed;
std::string packText;

std::string hex4(uint16_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += kDigits[(value >> shift) & 0xF];
    }
    return text;
}

// Refuses with `why`; returns the 0 the page reads as a refusal.
uintptr_t refused(std::string why) {
    packText = std::move(why);
    packed.clear();
    return 0;
}

}  // namespace

extern "C" {

// Checks and packs the two files; returns the address of the packed store (its size is
// fwx_web_payload_store_size()), or 0 when a file or the label is refused.
// fwx_web_pack_text() says what was packed (the label, the CRC-16 and the sizes) or why not
// ("<file>:<line>: ...").
EMSCRIPTEN_KEEPALIVE uintptr_t fwx_web_pack_payload(const char* loaderPath,
                                                    const char* modemCodePath, const char* label) {
    const std::string name = label;
    if (name.size() >= kPayloadLabelCapacity) {
        return refused("the label is longer than " + std::to_string(kPayloadLabelCapacity - 1) +
                       " bytes");
    }
    if (!fwx::allVisible(name)) {
        return refused("the label " + fwx::shown(name) +
                       " holds a control byte or an invisible character");
    }
    const fwx::Result<HexImage> loader = readHexImage(loaderPath, kPayloadBlockCapacity);
    if (!loader) {
        return refused(loader.failure().message);
    }
    const fwx::Result<HexImage> modemCode =
        readHexImage(modemCodePath, kPayloadBlockCapacity * kModemCodeBlocks);
    if (!modemCode) {
        return refused(modemCode.failure().message);
    }
    if (loader->bytes.empty() || modemCode->bytes.size() < kModemCodeBlocks) {
        return refused(fwx::shown(modemCodePath) +
                       ": the payloads need a loader and at least six bytes of modem code");
    }
    const auto* store = reinterpret_cast<const char*>(&PayloadStoreData);
    packed.assign(store, sizeof(PayloadStore));
    const fwx::Result<StoreLayout> layout = findStore(packed, "the page's module");
    if (!layout) {
        return refused(layout.failure().message);
    }
    if (const fwx::Status put = putPayloads(packed, *layout, loader->bytes, modemCode->bytes, name);
        !put) {
        return refused(put.failure().message);
    }
    const CarriedPayloads carried = carriedPayloads(packed, *layout);
    packText = (name.empty() ? std::string("unnamed") : name) + "; modem code CRC-16 " +
               hex4(carried.crc) + "; loader " + std::to_string(carried.loaderBytes) +
               " bytes, modem code " + std::to_string(carried.modemCodeBytes) + " bytes";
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
