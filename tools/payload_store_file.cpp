#include "payload_store_file.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "block_cut.h"
#include "common/shown_text.h"
#include "images/crc.h"
#include "images/payload_store.h"

namespace {

uint32_t readLe32(const std::string& file, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(uint8_t(file[at + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

uint16_t readLe16(const std::string& file, size_t at) {
    return static_cast<uint16_t>(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8);
}

void writeLe16(std::string& file, size_t at, uint16_t value) {
    file[at] = static_cast<char>(value & 0xFF);
    file[at + 1] = static_cast<char>(value >> 8);
}

// One part of the store: where it starts and how long it is, from the header's first byte.
struct Extent {
    uint64_t start;
    uint64_t length;
};

}  // namespace

fwx::Result<StoreLayout> findStore(const std::string& file, const std::string& name) {
    const auto refused = [&](const std::string& why) {
        return fwx::Failure{fwx::shown(name) + ": " + why, 1, 0};
    };
    const std::string mark(std::begin(kPayloadMark), std::end(kPayloadMark));
    const size_t first = file.find(mark);
    if (first == std::string::npos) {
        return refused("carries no payloads fwx-pack can replace");
    }
    if (file.find(mark, first + 1) != std::string::npos) {
        return refused("carries the payload mark more than once");
    }
    const PayloadHeader expected = payloadHeader();
    if (file.size() - first < expected.headerBytes ||
        readLe32(file, first + 16) != kPayloadLayoutVersion) {
        return refused("its payloads are laid out as this fwx-pack does not know");
    }
    const auto field = [&](size_t index) { return readLe32(file, first + 16 + 4 * index); };
    StoreLayout store;
    store.at = first;
    store.blockCapacity = field(8);
    store.labelCapacity = field(9);
    const Extent parts[] = {
        {0, expected.headerBytes},
        {field(2), 2},
        {field(3), 2 * kModemCodeBlocks},
        {field(4), 2},
        {field(5), store.labelCapacity},
        {field(6), store.blockCapacity},
        {field(7), uint64_t{kModemCodeBlocks} * store.blockCapacity},
        {field(10), 4},
    };
    // Every part inside the file and apart from the others: a damaged header must not make
    // one part's bytes land on another's.
    std::array<Extent, std::size(parts)> sorted{};
    std::copy(std::begin(parts), std::end(parts), sorted.begin());
    std::sort(sorted.begin(), sorted.end(),
              [](const Extent& a, const Extent& b) { return a.start < b.start; });
    bool fits = store.blockCapacity == kPayloadBlockCapacity && store.labelCapacity >= 1;
    for (size_t i = 0; i < sorted.size() && fits; ++i) {
        const uint64_t end = sorted[i].start + sorted[i].length;
        fits = first + end <= file.size() && (i + 1 == sorted.size() || end <= sorted[i + 1].start);
    }
    if (!fits) {
        return refused("its payload store is cut short or damaged");
    }
    store.loaderLength = first + field(2);
    store.blockLengths = first + field(3);
    store.crc = first + field(4);
    store.label = first + field(5);
    store.loaderBytes = first + field(6);
    store.blockBytes = first + field(7);
    store.flags = first + field(10);
    return store;
}

CarriedPayloads carriedPayloads(const std::string& file, const StoreLayout& store) {
    CarriedPayloads carried;
    carried.crc = readLe16(file, store.crc);
    carried.loaderBytes = readLe16(file, store.loaderLength);
    for (uint32_t i = 0; i < kModemCodeBlocks; ++i) {
        carried.modemCodeBytes += readLe16(file, store.blockLengths + 2 * i);
    }
    for (size_t i = 0; i < store.labelCapacity && file[store.label + i] != '\0'; ++i) {
        carried.label += file[store.label + i];
    }
    carried.testImage = (readLe32(file, store.flags) & kPayloadTestImage) != 0;
    return carried;
}

fwx::Status putPayloads(std::string& file, const StoreLayout& store,
                        const std::vector<uint8_t>& loader, const std::vector<uint8_t>& modemCode,
                        const std::string& label) {
    if (loader.empty() || loader.size() > store.blockCapacity ||
        modemCode.size() < kModemCodeBlocks ||
        modemCode.size() > size_t{kModemCodeBlocks} * store.blockCapacity) {
        return fwx::Failure{"its store holds a loader of 1 to " +
                                std::to_string(store.blockCapacity) +
                                " bytes and six blocks of modem code of at most as many",
                            1, 0};
    }
    if (label.size() >= store.labelCapacity) {
        return fwx::Failure{"its store holds a label of at most " +
                                std::to_string(store.labelCapacity - 1) + " bytes",
                            1, 0};
    }
    const ModemCodeTable table =
        cutTable(modemCode.data(), static_cast<uint32_t>(modemCode.size()));
    for (uint32_t i = 0; i < kModemCodeBlocks; ++i) {
        // Each block at the start of its room, the rest of the room zero.
        const size_t room = store.blockBytes + size_t{i} * store.blockCapacity;
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(room), store.blockCapacity, '\0');
        std::copy_n(table.starts[i], table.lengths[i],
                    file.begin() + static_cast<std::ptrdiff_t>(room));
        writeLe16(file, store.blockLengths + 2 * i, table.lengths[i]);
    }
    const auto loaderRoom = file.begin() + static_cast<std::ptrdiff_t>(store.loaderBytes);
    std::fill_n(loaderRoom, store.blockCapacity, '\0');
    std::copy(loader.begin(), loader.end(), loaderRoom);
    writeLe16(file, store.loaderLength, static_cast<uint16_t>(loader.size()));
    writeLe16(file, store.crc, imageCrc(table));
    const auto labelRoom = file.begin() + static_cast<std::ptrdiff_t>(store.label);
    std::fill_n(labelRoom, store.labelCapacity, '\0');
    std::copy(label.begin(), label.end(), labelRoom);
    // What is put in place is a release, not the build's test image.
    file[store.flags] = static_cast<char>(uint8_t(file[store.flags]) & ~kPayloadTestImage);
    return {};
}
