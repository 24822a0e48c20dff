// Executables through fwx-pack's reader of the payload store: whatever the file holds, the
// store is refused with one line naming the file, or found with every part inside the file;
// what it carries shows as visible text; and other payloads put in place change the store's
// parts only, read back as what was put.
//
// The input is the file's start; its first two bytes say how many times eight zero bytes
// follow, so that a header of the input's own can stand before a store's worth of room
// without the input being that large.
#include <algorithm>
#include <string>
#include <vector>

#include "block_cut.h"
#include "common/shown_text.h"
#include "fuzz_support.h"
#include "images/crc.h"
#include "payload_store_file.h"

namespace {

const std::string kName = "fwx";
const std::string kLabel = "fuzz release";

struct Part {
    size_t start;
    size_t length;
};

std::vector<Part> partsOf(const StoreLayout& store) {
    return {{store.loaderLength, 2},
            {store.blockLengths, 2 * kModemCodeBlocks},
            {store.crc, 2},
            {store.label, store.labelCapacity},
            {store.loaderBytes, store.blockCapacity},
            {store.blockBytes, size_t{kModemCodeBlocks} * store.blockCapacity},
            {store.flags, 4}};
}

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputBytes in(data, size);
    const size_t zeros = size_t{in.next16()} * 8;
    const size_t skip = std::min<size_t>(size, 2);
    std::string file(reinterpret_cast<const char*>(data) + skip, size - skip);
    file.append(zeros, '\0');

    const fwx::Result<StoreLayout> found = findStore(file, kName);
    if (!found) {
        const std::string& error = found.failure().message;
        fuzz::require(error.rfind(kName + ": ", 0) == 0 && error.find('\n') == std::string::npos,
                      "a refusal that is not one line naming the file", error);
        return 0;
    }
    const StoreLayout& store = *found;
    for (const Part& part : partsOf(store)) {
        fuzz::require(part.start >= store.at && part.start + part.length <= file.size(),
                      "a part of the store outside the file");
    }
    const CarriedPayloads carried = carriedPayloads(file, store);
    fuzz::require(carried.label.size() <= store.labelCapacity, "a label past its room");
    fuzz::require(fwx::allVisible(fwx::shown(carried.label)), "a label shown with a raw byte",
                  fuzz::printable(carried.label));

    const std::vector<uint8_t> loader = pattern(40, 0x11);
    const std::vector<uint8_t> modemCode = pattern(95, 0x22);
    std::string packed = file;
    const fwx::Status put = putPayloads(packed, store, loader, modemCode, kLabel);
    if (!put) {
        fuzz::require(store.labelCapacity <= kLabel.size(), "a store refused that has room",
                      put.failure().message);
        fuzz::require(packed == file, "a refused store changed");
        return 0;
    }
    // Nothing outside the store's parts changed.
    std::vector<Part> parts = partsOf(store);
    std::sort(parts.begin(), parts.end(),
              [](const Part& a, const Part& b) { return a.start < b.start; });
    size_t from = 0;
    for (const Part& part : parts) {
        fuzz::require(part.start >= from, "parts of the store that overlap");
        fuzz::require(packed.compare(from, part.start - from, file, from, part.start - from) == 0,
                      "a byte outside the store changed");
        from = part.start + part.length;
    }
    fuzz::require(packed.compare(from, std::string::npos, file, from, std::string::npos) == 0,
                  "a byte after the store changed");
    const fwx::Result<StoreLayout> again = findStore(packed, kName);
    fuzz::require(static_cast<bool>(again), "a packed store no longer found");
    const CarriedPayloads now = carriedPayloads(packed, *again);
    const ModemCodeTable table =
        cutTable(modemCode.data(), static_cast<uint32_t>(modemCode.size()));
    fuzz::require(now.label == kLabel && now.loaderBytes == loader.size() &&
                      now.modemCodeBytes == modemCode.size() && now.crc == imageCrc(table),
                  "the packed store does not carry what was put");
    return 0;
}
