// fwx-pack: puts another release of the modem code in an fwx that is already built, without a
// compiler. It reads a loader and a modem code Intel HEX file, checked record by record as the
// build checks them, cuts the modem code into its six blocks as the build does, and writes a
// copy of an executable that carries the payloads (fwx, the bare PC's kernel or its boot
// image) with them, their CRC-16 and a label in place of what it carried. Every block keeps
// its start in the executable; only the bytes, the lengths, the CRC and the label change.
//
// Usage: fwx-pack [--label=TEXT] LOADER.hex MODEMCODE.hex INPUT OUTPUT
//        fwx-pack --show FILE
// Exit status: 0 done; 1 a payload file or an executable refused; 64 a usage error.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "block_cut.h"
#include "common/result.h"
#include "hexfile.h"
#include "images/crc.h"
#include "images/payload_store.h"

namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 64;

const char* const kUsageText =
    "usage: fwx-pack [--label=TEXT] LOADER.hex MODEMCODE.hex INPUT OUTPUT\n"
    "       fwx-pack --show FILE\n"
    "Writes OUTPUT, a copy of INPUT (fwx, the bare PC's kernel fwx-pc or its boot image\n"
    "fwx-pc.iso) that carries the loader and the modem code of the two Intel HEX files,\n"
    "their CRC-16 and TEXT as its label (fwx --version names them). --show says what\n"
    "FILE carries.\n"
    "Exit status: 0 done, 1 a file refused, 64 a usage error.\n";

// Low byte first: 78 56 34 12 reads as 0x12345678. There is no bounds check, so the caller must
// know that all four bytes lie in the file.
uint32_t readLe32(const std::vector<uint8_t>& file, size_t at) {
    return static_cast<uint32_t>(file[at]) | static_cast<uint32_t>(file[at + 1]) << 8 |
           static_cast<uint32_t>(file[at + 2]) << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
}
uint16_t readLe16(const std::vector<uint8_t>& file, size_t at) {
    return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}
void writeLe16(std::vector<uint8_t>& file, size_t at, uint16_t value) {
    file[at] = static_cast<uint8_t>(value & 0xFF);
    file[at + 1] = static_cast<uint8_t>(value >> 8);
}

fwx::Result<std::vector<uint8_t>> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fwx::Failure{path + ": cannot open: " + std::strerror(errno), kRefused, errno};
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) {
        return fwx::Failure{path + ": cannot read", kRefused, 0};
    }
    return bytes;
}

// Where the store's parts lie in a file, from its header.
struct Store {
    size_t at = 0;  // the header's first byte
    // This and the five offsets below count from the start of the file; the header itself stores
    // them relative to its own first byte.
    size_t loaderLength = 0;
    size_t blockLengths = 0;
    size_t crc = 0;
    size_t label = 0;
    size_t loaderBytes = 0;
    size_t blockBytes = 0;
    // The size of one block's room. The loader's room is taken to be the same size.
    uint32_t blockCapacity = 0;
    uint32_t labelCapacity = 0;
};

// Finds the header by searching the whole file for the mark, then turns its offsets into file
// positions. It checks each range here, because show and pack index the bytes with no checks of
// their own.
fwx::Result<Store> findStore(const std::vector<uint8_t>& file, const std::string& path) {
    const auto mark = std::begin(kPayloadMark);
    const auto first = std::search(file.begin(), file.end(), mark, std::end(kPayloadMark));
    if (first == file.end()) {
        return fwx::Failure{path + ": carries no payloads fwx-pack can replace", kRefused, 0};
    }
    // The search resumes one byte after the first hit. With two marks there would be no telling
    // which store to replace.
    if (std::search(first + 1, file.end(), mark, std::end(kPayloadMark)) != file.end()) {
        return fwx::Failure{path + ": carries the payload mark more than once", kRefused, 0};
    }
    Store store;
    store.at = static_cast<size_t>(first - file.begin());
    const PayloadHeader expected = payloadHeader();
    // The size test must come first: the version word is read only when the whole header lies
    // inside the file.
    if (file.size() - store.at < expected.headerBytes ||
        readLe32(file, store.at + 16) != kPayloadLayoutVersion) {
        return fwx::Failure{path + ": its payloads are laid out as this fwx-pack does not know",
                            kRefused, 0};
    }
    // Fields are 32-bit words counted from byte 16 of the header. Field 0 is the layout version
    // checked above, and field 2 lies at byte 24.
    const auto field = [&](size_t index) { return readLe32(file, store.at + 16 + 4 * index); };
    store.loaderLength = store.at + field(2);
    store.blockLengths = store.at + field(3);
    store.crc = store.at + field(4);
    store.label = store.at + field(5);
    store.loaderBytes = store.at + field(6);
    store.blockBytes = store.at + field(7);
    store.blockCapacity = field(8);
    store.labelCapacity = field(9);
    // The rooms stand back to back, so the end of the last one bounds them all. The product is
    // taken in size_t, not in 32 bits.
    const size_t end = store.blockBytes + size_t{kModemCodeBlocks} * store.blockCapacity;
    // The block capacity must equal the one built in here, because pack limits the payload files
    // by that constant and not by what the header says.
    const bool fits = store.blockCapacity == kPayloadBlockCapacity && store.labelCapacity >= 1 &&
                      end <= file.size() && store.loaderLength + 2 <= file.size() &&
                      store.blockLengths + 2 * kModemCodeBlocks <= file.size() &&
                      store.crc + 2 <= file.size() &&
                      store.label + store.labelCapacity <= file.size() &&
                      store.loaderBytes + store.blockCapacity <= file.size();
    if (!fits) {
        return fwx::Failure{path + ": its payload store is cut short or damaged", kRefused, 0};
    }
    return store;
}

// Prints what the store holds without changing the file. The modem code's size is stored nowhere
// as such; it is the sum of the block lengths.
int show(const std::string& path) {
    fwx::Result<std::vector<uint8_t>> file = readFile(path);
    if (!file) {
        std::fprintf(stderr, "fwx-pack: %s\n", file.failure().message.c_str());
        return kRefused;
    }
    const fwx::Result<Store> store = findStore(*file, path);
    if (!store) {
        std::fprintf(stderr, "fwx-pack: %s\n", store.failure().message.c_str());
        return kRefused;
    }
    const std::vector<uint8_t>& bytes = *file;
    // The lengths are 16-bit but their sum is not: the as-built blocks add up to 322,851.
    uint32_t modemCode = 0;
    for (uint32_t i = 0; i < kModemCodeBlocks; ++i) {
        modemCode += readLe16(bytes, store->blockLengths + 2 * i);
    }
    std::string label;
    // The label ends at its first zero byte, or at the end of its room when there is none.
    for (size_t i = 0; i < store->labelCapacity && bytes[store->label + i] != 0; ++i) {
        label += static_cast<char>(bytes[store->label + i]);
    }
    std::printf("%s: modem code CRC-16 0x%04X\npayload: %s; loader %u bytes, modem code %u bytes\n",
                path.c_str(), static_cast<unsigned>(readLe16(bytes, store->crc)),
                label.empty() ? "unnamed" : label.c_str(),
                static_cast<unsigned>(readLe16(bytes, store->loaderLength)),
                static_cast<unsigned>(modemCode));
    return 0;
}

// Makes every change in memory and writes the output last, so a refusal on the way leaves the
// output path untouched.
int pack(const std::string& label, const std::string& loaderPath, const std::string& modemCodePath,
         const std::string& input, const std::string& output) {
    if (label.size() >= kPayloadLabelCapacity) {
        std::fprintf(stderr, "fwx-pack: the label is longer than %u bytes\n",
                     static_cast<unsigned>(kPayloadLabelCapacity - 1));
        // The label comes from the command line, so a long one is a usage error and not a refused
        // file.
        return kUsage;
    }
    // The loader has a single room, so its limit is one block's capacity; the modem code below may
    // fill six.
    fwx::Result<HexImage> loader = readHexImage(loaderPath, kPayloadBlockCapacity);
    if (!loader) {
        std::fprintf(stderr, "fwx-pack: %s\n", loader.failure().message.c_str());
        return kRefused;
    }
    fwx::Result<HexImage> modemCode =
        readHexImage(modemCodePath, kPayloadBlockCapacity * kModemCodeBlocks);
    if (!modemCode) {
        std::fprintf(stderr, "fwx-pack: %s\n", modemCode.failure().message.c_str());
        return kRefused;
    }
    // With fewer than six bytes a block would be empty: 5 would be cut into 1, 1, 1, 1, 1, 0.
    // Files that pass readHexImage already hold at least 21 raw bytes (7 for the segment record, 9
    // for the start record, 5 for the end), so this matters if those rules are loosened.
    if (loader->bytes.empty() || modemCode->bytes.size() < kModemCodeBlocks) {
        std::fprintf(stderr,
                     "fwx-pack: %s: the payloads need a loader and at least six bytes "
                     "of modem code\n",
                     modemCodePath.c_str());
        return kRefused;
    }
    // The whole input is in memory before anything is written, so the output may be the same path
    // as the input.
    fwx::Result<std::vector<uint8_t>> file = readFile(input);
    if (!file) {
        std::fprintf(stderr, "fwx-pack: %s\n", file.failure().message.c_str());
        return kRefused;
    }
    const fwx::Result<Store> found = findStore(*file, input);
    if (!found) {
        std::fprintf(stderr, "fwx-pack: %s\n", found.failure().message.c_str());
        return kRefused;
    }
    // The edits below are made in place and must not change the vector's size, or the positions in
    // the store would no longer hold.
    std::vector<uint8_t>& bytes = *file;
    const Store& store = *found;

    // 23,144 bytes, for example, give 3,857 each with 2 left over: two blocks of 3,858 and four of
    // 3,857. As the total is at most six capacities, an even cut fits the rooms.
    const auto lengths = cutBlocks(static_cast<uint32_t>(modemCode->bytes.size()));
    // Its starts point into modemCode's bytes, so that vector must stay alive and unchanged until
    // imageCrc has read the table.
    ModemCodeTable table{};
    // Where the next block starts in the modem code. The blocks are contiguous there, while in the
    // executable their starts are a full capacity apart.
    size_t offset = 0;
    for (uint32_t i = 0; i < kModemCodeBlocks; ++i) {
        table.starts[i] = modemCode->bytes.data() + offset;
        table.lengths[i] = lengths[i];
        // Each block at the start of its room, the rest of the room zero.
        uint8_t* room = bytes.data() + store.blockBytes + size_t{i} * store.blockCapacity;
        // Without this, a block shorter than the old one would be followed by the old one's tail.
        std::fill(room, room + store.blockCapacity, uint8_t{0});
        std::copy_n(modemCode->bytes.begin() + static_cast<std::ptrdiff_t>(offset), lengths[i],
                    room);
        writeLe16(bytes, store.blockLengths + 2 * i, lengths[i]);
        offset += lengths[i];
    }
    uint8_t* loaderRoom = bytes.data() + store.loaderBytes;
    std::fill(loaderRoom, loaderRoom + store.blockCapacity, uint8_t{0});
    std::copy(loader->bytes.begin(), loader->bytes.end(), loaderRoom);
    writeLe16(bytes, store.loaderLength, static_cast<uint16_t>(loader->bytes.size()));
    // The CRC is taken over the modem code's table alone; the loader has no part in it.
    writeLe16(bytes, store.crc, imageCrc(table));
    uint8_t* labelRoom = bytes.data() + store.label;
    // Clearing first keeps an old label from showing through: "B2" over "A1-old" would otherwise
    // read "B2-old".
    std::fill(labelRoom, labelRoom + store.labelCapacity, uint8_t{0});
    std::copy(label.begin(), label.end(), labelRoom);

    struct stat info {};
    // Carries over the input's permissions, so that a copy of an executable can still be run. The
    // mask drops the file type bits: 0100755 becomes 0755, which is also the fallback when stat
    // fails.
    const mode_t mode = stat(input.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0755;
    if (const fwx::Status written = writeAtomically(output, bytes.data(), bytes.size(), mode);
        !written) {
        std::fprintf(stderr, "fwx-pack: %s\n", written.failure().message.c_str());
        return kRefused;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (args.size() == 2 && args[0] == "--show") {
        return show(args[1]);
    }
    std::string label;
    // rfind from position 0 can match only at the start, which makes it a prefix test; 8 is the
    // length of "--label=". An empty TEXT is accepted and leaves the label empty.
    if (!args.empty() && args[0].rfind("--label=", 0) == 0) {
        label = args[0].substr(8);
        args.erase(args.begin());
    }
    // Once the label is taken off, exactly four paths must remain. A first one that still begins
    // with "--" is an unknown option or a second label.
    if (args.size() != 4 || args[0].rfind("--", 0) == 0) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    return pack(label, args[0], args[1], args[2], args[3]);
}
