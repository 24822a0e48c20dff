// Writes the synthetic test payload: payload/loader.hex and payload/modemcode.hex.
//
// Both files are Intel HEX text of the shape the modem's download mode takes: runs of data,
// each opened by an extended segment address record whose segment puts the run's first data
// record at offset 0, 16-byte records at multiples of 16 with only a run's last record shorter,
// ascending addresses, and a start segment address record and the end of file record at the
// end. The modem code is arranged so that each of the five cuts of the as-built block table
// (59,950 / 60,005 x4 / 22,881) falls a given number of bytes into a full 16-byte data record;
// the run lengths and the places of the short records that achieve that are searched for here
// once, and the result is committed, so the build never repeats the search.
//
// With --short it writes the short payload of the real-time tests instead (tests/payload/):
// the same shapes in a few runs, 1,343 and 23,144 bytes, about 2 s of line at 115,200 bit/s.
//
// Usage: payloadgen [--short] <loader.hex> <modemcode.hex>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/atomic_file.h"

namespace {

constexpr uint32_t kFullData = 16;
constexpr uint32_t kFullRecord = kFullData + 5;  // length, offset (2), type, data, checksum
constexpr uint32_t kSegmentRecord = 2 + 5;
constexpr uint32_t kSegmentBytes = 0x10000;

// A deterministic generator with a fixed definition, so the payload is the same everywhere.
class Xorshift {
  public:
    explicit Xorshift(uint32_t seed) : state_(seed) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // A value in [low, high].
    uint32_t between(uint32_t low, uint32_t high) { return low + next() % (high - low + 1); }

  private:
    uint32_t state_;
};

// One run of data: `fulls` records of 16 bytes, then one of `tail` bytes when tail is not 0.
struct Run {
    uint32_t fulls = 0;
    uint32_t tail = 0;
};

uint32_t runCapacity(const Run& run) {
    return run.tail != 0 ? (kSegmentBytes - run.tail) / kFullData : kSegmentBytes / kFullData;
}

// The modem code's targets.
constexpr uint32_t kModemRuns = 17;
constexpr uint32_t kModemFulls = 15360;
constexpr uint32_t kModemShorts = 12;
constexpr uint32_t kModemShortBytes = 245858 - kModemFulls * kFullData;  // 98
constexpr uint32_t kShortMax = 14;
constexpr std::array<uint32_t, 5> kCuts = {59950, 119955, 179960, 239965, 299970};
constexpr std::array<uint32_t, 5> kBytesIn = {9, 14, 13, 19, 12};

// Twelve short lengths of 1 to 14 bytes summing to 98, placed at the ends of twelve of the
// seventeen runs.
std::vector<Run> drawTails(Xorshift& random) {
    std::vector<uint32_t> lengths(kModemShorts, 1);
    for (uint32_t left = kModemShortBytes - kModemShorts; left > 0;) {
        uint32_t& pick = lengths[random.next() % kModemShorts];
        if (pick < kShortMax) {
            ++pick;
            --left;
        }
    }
    std::vector<Run> runs(kModemRuns);
    uint32_t placed = 0;
    while (placed < kModemShorts) {
        Run& run = runs[random.next() % kModemRuns];
        if (run.tail == 0) {
            run.tail = lengths[placed++];
        }
    }
    return runs;
}

// Spreads `total` records over the pieces, each between its minimum and its maximum, as evenly
// as the bounds allow. Fails when the bounds cannot hold the total.
bool spread(uint32_t total, const std::vector<uint32_t>& low, const std::vector<uint32_t>& high,
            std::vector<uint32_t>& out) {
    uint32_t sumLow = 0;
    uint32_t sumHigh = 0;
    for (size_t i = 0; i < low.size(); ++i) {
        if (low[i] > high[i]) {
            return false;
        }
        sumLow += low[i];
        sumHigh += high[i];
    }
    if (total < sumLow || total > sumHigh) {
        return false;
    }
    out = low;
    uint32_t left = total - sumLow;
    while (left > 0) {
        uint32_t open = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            open += out[i] < high[i] ? 1u : 0u;
        }
        if (open == 0) {
            return false;  // cannot happen while total is within the bounds checked above
        }
        const uint32_t share = left / open > 0 ? left / open : 1;
        for (size_t i = 0; i < out.size() && left > 0; ++i) {
            const uint32_t add = std::min({share, high[i] - out[i], left});
            out[i] += add;
            left -= add;
        }
    }
    return true;
}

// Given the tails, fixes the runs' full-record counts so that each cut falls where it must.
// Each cut goes in the first run after the previous cut's run whose first full record sits at a
// position congruent to the cut's record modulo 21 (full records never change that residue;
// segment records and short records do). The cut splits its run into the records before the
// cut's record and the rest; between two cuts the byte distance fixes how many full records
// lie in between, and those are spread over the pieces there.
bool fitCuts(std::vector<Run>& runs) {
    const auto tailBytes = [&](size_t r) { return runs[r].tail != 0 ? runs[r].tail + 5 : 0; };
    std::array<size_t, kCuts.size()> home{};
    uint32_t prefix = 0;
    size_t next = 0;
    for (size_t r = 0; r < runs.size() && next < kCuts.size(); ++r) {
        if ((prefix + kSegmentRecord) % kFullRecord ==
            (kCuts[next] - kBytesIn[next]) % kFullRecord) {
            home[next++] = r;
        }
        prefix += kSegmentRecord + tailBytes(r);
    }
    if (next < kCuts.size()) {
        return false;
    }

    struct Piece {
        size_t run;
        uint32_t low;
        uint32_t high;
    };
    for (Run& run : runs) {
        run.fulls = 0;
    }
    uint32_t assigned = 0;
    uint32_t before = 0;  // full records of the previous cut's run ahead of the cut's record
    for (size_t c = 0; c <= kCuts.size(); ++c) {
        std::vector<Piece> pieces;
        uint32_t fixedBytes = 0;
        size_t first = 0;
        if (c > 0) {
            const size_t r = home[c - 1];
            pieces.push_back({r, 1, runCapacity(runs[r]) - before});
            fixedBytes += tailBytes(r);
            first = r + 1;
        }
        const size_t stop = c < kCuts.size() ? home[c] : runs.size();
        for (size_t r = first; r < stop; ++r) {
            pieces.push_back({r, runs[r].tail != 0 ? 0u : 1u, runCapacity(runs[r])});
            fixedBytes += kSegmentRecord + tailBytes(r);
        }
        uint32_t total = kModemFulls - assigned;
        if (c < kCuts.size()) {
            pieces.push_back({stop, 0, runCapacity(runs[stop]) - 1});
            fixedBytes += kSegmentRecord;
            const uint32_t from = c > 0 ? kCuts[c - 1] - kBytesIn[c - 1] : 0;
            const uint32_t to = kCuts[c] - kBytesIn[c];
            if (to - from < fixedBytes || (to - from - fixedBytes) % kFullRecord != 0) {
                return false;
            }
            total = (to - from - fixedBytes) / kFullRecord;
        }
        std::vector<uint32_t> low;
        std::vector<uint32_t> high;
        for (const Piece& piece : pieces) {
            low.push_back(piece.low);
            high.push_back(piece.high);
        }
        std::vector<uint32_t> counts;
        if (!spread(total, low, high, counts)) {
            return false;
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            runs[pieces[i].run].fulls += counts[i];
        }
        assigned += total;
        before = c < kCuts.size() ? counts.back() : 0;
    }
    return assigned == kModemFulls;
}

// Searches tail placements until the cuts fit; deterministic for a given seed.
std::optional<std::vector<Run>> planModemCode(uint32_t seed) {
    Xorshift random(seed);
    for (int attempt = 0; attempt < 100000; ++attempt) {
        std::vector<Run> runs = drawTails(random);
        if (fitCuts(runs)) {
            return runs;
        }
    }
    return std::nullopt;
}

class HexWriter {
  public:
    void record(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size()),
                                      static_cast<uint8_t>(offset >> 8),
                                      static_cast<uint8_t>(offset & 0xFF), type};
        bytes.insert(bytes.end(), data.begin(), data.end());
        uint8_t sum = 0;
        for (uint8_t b : bytes) {
            sum = static_cast<uint8_t>(sum + b);
        }
        bytes.push_back(static_cast<uint8_t>(0x100 - sum));
        static const char digits[] = "0123456789ABCDEF";
        text_ += ':';
        for (uint8_t b : bytes) {
            text_ += digits[b >> 4];
            text_ += digits[b & 0x0F];
        }
        text_ += '\n';
        raw_ += static_cast<uint32_t>(bytes.size());
    }
    const std::string& text() const { return text_; }
    uint32_t rawBytes() const { return raw_; }

  private:
    std::string text_;
    uint32_t raw_ = 0;
};

constexpr uint8_t kData = 0x00;
constexpr uint8_t kEndOfFile = 0x01;
constexpr uint8_t kSegment = 0x02;
constexpr uint8_t kStart = 0x03;

// Writes the runs at ascending addresses from `firstSegment`, with a few free paragraphs
// between runs, then the start address (the first run's segment, offset 0) and the end.
HexWriter writeImage(const std::vector<Run>& runs, uint16_t firstSegment, uint32_t seed) {
    Xorshift random(seed);
    HexWriter out;
    uint32_t segment = firstSegment;
    for (const Run& run : runs) {
        out.record(kSegment, 0,
                   {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment & 0xFF)});
        uint32_t offset = 0;
        const auto data = [&](uint32_t count) {
            std::vector<uint8_t> bytes(count);
            for (uint8_t& b : bytes) {
                b = static_cast<uint8_t>(random.next() >> 24);
            }
            out.record(kData, static_cast<uint16_t>(offset), bytes);
            offset += count;
        };
        for (uint32_t i = 0; i < run.fulls; ++i) {
            data(kFullData);
        }
        if (run.tail != 0) {
            data(run.tail);
        }
        segment += (offset + 15) / 16 + random.between(1, 64);
    }
    out.record(kStart, 0,
               {static_cast<uint8_t>(firstSegment >> 8), static_cast<uint8_t>(firstSegment & 0xFF),
                0x00, 0x00});
    out.record(kEndOfFile, 0, {});
    return out;
}

bool writeFile(const char* path, const std::string& text) {
    const fwx::Status written = fwx::writeAtomically(path, text.data(), text.size());
    if (!written) {
        std::fprintf(stderr, "payloadgen: %s\n", written.failure().message.c_str());
    }
    return written.ok();
}

}  // namespace

// The short payload: a loader of two runs, the last ending in an 8-byte record, and modem
// code of two runs, the last ending in an 11-byte record. No cut is planned: the embed tool
// cuts a stream of any other size than the as-built one into even blocks.
int writeShort(const char* loaderPath, const char* modemCodePath) {
    const HexWriter loader = writeImage({{40, 0}, {22, 8}}, 0x0060, 0x53484C44);
    const HexWriter modem = writeImage({{600, 0}, {500, 11}}, 0x1000, 0x53484D43);
    if (loader.rawBytes() != 1343 || modem.rawBytes() != 23144) {
        std::fprintf(stderr, "payloadgen: sizes came out as %u and %u\n", loader.rawBytes(),
                     modem.rawBytes());
        return 1;
    }
    return writeFile(loaderPath, loader.text()) && writeFile(modemCodePath, modem.text()) ? 0 : 1;
}

int main(int argc, char** argv) {
    fwx::prepareFileWriting();
    if (argc == 4 && std::string(argv[1]) == "--short") {
        return writeShort(argv[2], argv[3]);
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: payloadgen [--short] <loader.hex> <modemcode.hex>\n");
        return 2;
    }
    // The loader: four runs, the last ending in one 8-byte record.
    const std::vector<Run> loaderRuns = {{96, 0}, {64, 0}, {80, 0}, {52, 8}};
    const HexWriter loader = writeImage(loaderRuns, 0x0060, 0x4C4F4144);

    const std::optional<std::vector<Run>> modemRuns = planModemCode(0x4D434F44);
    if (!modemRuns) {
        std::fprintf(stderr, "payloadgen: no arrangement of the modem code's runs fits the cuts\n");
        return 1;
    }
    const HexWriter modem = writeImage(*modemRuns, 0x1000, 0x44415441);
    if (loader.rawBytes() != 6187 || modem.rawBytes() != 322851) {
        std::fprintf(stderr, "payloadgen: sizes came out as %u and %u\n", loader.rawBytes(),
                     modem.rawBytes());
        return 1;
    }
    return writeFile(argv[1], loader.text()) && writeFile(argv[2], modem.text()) ? 0 : 1;
}
