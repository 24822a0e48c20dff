/*
 * Checks that the embedded loader and modem code are intact Intel HEX records in raw bytes, cut
 * and placed as the program expects. The walk goes through an image record by record, gathering
 * counts and faults, and stops early only where a record runs past the end. The parameterized
 * tests compare its findings with fixed figures for both images. The others compare block lengths
 * and addresses with the payload store, find the record each block boundary cuts, and search the
 * running executable for the bytes. The modem code's blocks must be joined before a walk, because
 * a record can begin in one block and end in the next.
 */
#include "images/images.h"
#include "images/payload_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "images/image_bytes.h"
#include "support/case_name.h"

namespace {

constexpr uint8_t kData = 0x00;
constexpr uint8_t kEndOfFile = 0x01;
constexpr uint8_t kSegment = 0x02;
constexpr uint8_t kStart = 0x03;

// The fields before a record's data. A whole record takes length + 5 bytes: one of length, two of
// offset, one of type, the data and one of checksum.
struct RawRecord {
    size_t at;  // stream position of the record's length byte
    uint8_t length;
    uint16_t offset;
    uint8_t type;
};

// What a walk over an image's raw records found.
struct Shape {
    std::vector<RawRecord> records;
    std::map<uint8_t, size_t> byType;
    size_t fullData = 0;
    // Lengths of the data records that do not hold 16 bytes, in stream order.
    std::vector<uint8_t> shortLengths;
    size_t dataBytes = 0;
    std::vector<std::string> faults;  // every broken checksum or rule, with its position
};

// The data records after a segment record form a run, which must start at offset 0 and may have a
// short record only as its last. A broken rule is noted and the walk goes on, so one failure shows
// them all.
Shape walk(const std::vector<uint8_t>& image) {
    Shape shape;
    const auto fault = [&](size_t at, const std::string& what) {
        shape.faults.push_back("record at " + std::to_string(at) + ": " + what);
    };
    uint32_t segmentBase = 0;
    // Not reset at a segment record: load addresses may leave gaps but must not step back anywhere
    // in the image.
    uint32_t dataEnd = 0;
    size_t runData = 0;
    bool runShort = false;
    for (size_t at = 0; at < image.size();) {
        // The first test covers the header and checksum, the second also the data the length byte
        // promises. Past this point the next record's start is unknown, so the walk ends.
        if (at + 5 > image.size() || at + image[at] + 5u > image.size()) {
            fault(at, "runs past the end of the image");
            break;
        }
        const RawRecord r{at, image[at], static_cast<uint16_t>(image[at + 1] << 8 | image[at + 2]),
                          image[at + 3]};
        // The checksum byte brings the sum of the whole record to 0 modulo 256: 00 00 00 01 FF
        // adds up to 0x100, which is 0 in eight bits.
        uint8_t sum = 0;
        for (size_t i = 0; i < r.length + 5u; ++i) {
            sum = static_cast<uint8_t>(sum + image[at + i]);
        }
        if (sum != 0) fault(at, "checksum does not hold");
        if (shape.records.empty() && r.type != kSegment) fault(at, "first record is not a segment");
        if (r.type == kSegment) {
            // The segment is a big-endian count of 16-byte units: bytes 10 00 give 0x1000 * 16 =
            // 0x10000, so offset 0x0020 then loads at 0x10020.
            segmentBase = static_cast<uint32_t>(image[at + 4] << 8 | image[at + 5]) * 16;
            runData = 0;
            runShort = false;
        } else if (r.type == kData) {
            const uint32_t address = segmentBase + r.offset;
            if (runData == 0 && r.offset != 0) fault(at, "run does not start at offset 0");
            if (runShort) fault(at, "data after a short record of the same run");
            if (r.length == 16 && r.offset % 16 != 0) fault(at, "full record off a multiple of 16");
            if (address < dataEnd) fault(at, "load address below the data before it");
            dataEnd = address + r.length;
            ++runData;
            runShort = r.length < 16;
            shape.dataBytes += r.length;
            if (r.length == 16) {
                ++shape.fullData;
            } else {
                shape.shortLengths.push_back(r.length);
            }
        }
        ++shape.byType[r.type];
        shape.records.push_back(r);
        at += r.length + 5u;
    }
    return shape;
}

struct ExpectedShape {
    const char* name;
    // A function, not the bytes, so that an image is copied only when a test runs.
    std::vector<uint8_t> (*bytes)();
    size_t size;
    size_t records;
    size_t fullData;
    size_t shortData;
    size_t segments;
    size_t dataBytes;
};

// GoogleTest finds this by its name and signature and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const ExpectedShape& c, std::ostream* os) {
    *os << c.name;
}

class EmbeddedImage : public testing::TestWithParam<ExpectedShape> {};

TEST_P(EmbeddedImage, has_the_record_shape_it_was_supplied_with) {
    const ExpectedShape& expected = GetParam();
    const std::vector<uint8_t> image = expected.bytes();
    const Shape shape = walk(image);
    EXPECT_EQ(shape.faults, std::vector<std::string>{});
    EXPECT_EQ(image.size(), expected.size);
    EXPECT_EQ(shape.records.size(), expected.records);
    EXPECT_EQ(shape.fullData, expected.fullData);
    EXPECT_EQ(shape.shortLengths.size(), expected.shortData);
    EXPECT_EQ(shape.byType.at(kSegment), expected.segments);
    EXPECT_EQ(shape.byType.at(kStart), 1u);
    EXPECT_EQ(shape.byType.at(kEndOfFile), 1u);
    // Three of the four keys are the types looked up above; the fourth is the data type, whose
    // records are counted too.
    EXPECT_EQ(shape.byType.size(), 4u) << "no record types beyond 00 to 03";
    EXPECT_EQ(shape.dataBytes, expected.dataBytes);
}

TEST_P(EmbeddedImage, ends_with_the_closing_records) {
    const std::vector<uint8_t> image = GetParam().bytes();
    const Shape shape = walk(image);
    ASSERT_GE(shape.records.size(), 2u);
    const RawRecord& start = shape.records[shape.records.size() - 2];
    EXPECT_EQ(start.type, kStart);
    EXPECT_EQ(start.length, 4);
    // A start record with 4 data bytes takes 9 bytes, so it must end exactly where the 5-byte
    // closing record begins.
    EXPECT_EQ(start.at + 9, image.size() - 5) << "the byte before the last five is its checksum";
    const std::vector<uint8_t> last(image.end() - 5, image.end());
    EXPECT_EQ(last, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x01, 0xFF}));
}

// The figures depend on each other. For the loader, 292 full records of 21 bytes, one short of 13,
// 4 segments of 7, a start of 9 and an end of 5 make 6187 bytes; 292 * 16 + 8 makes 4680 data
// bytes.
INSTANTIATE_TEST_SUITE_P(Images, EmbeddedImage,
                         testing::Values(ExpectedShape{"Loader", loaderBytes, 6187, 299, 292, 1, 4,
                                                       4680},
                                         ExpectedShape{"ModemCode", modemCodeBytes, 322851, 15391,
                                                       15360, 12, 17, 245858}),
                         fwxtest::caseName);

TEST(Images, loader_has_one_short_record_of_eight_bytes) {
    EXPECT_EQ(walk(loaderBytes()).shortLengths, std::vector<uint8_t>{8});
}

TEST(Images, modem_code_short_records_hold_one_to_fourteen_bytes) {
    for (uint8_t length : walk(modemCodeBytes()).shortLengths) {
        EXPECT_GE(length, 1);
        EXPECT_LE(length, 14);
    }
}

// Each block starts at the start of its own room in the payload store, so that another release
// packed in later keeps every start the program points at.
TEST(Images, modem_code_blocks_have_the_as_built_lengths_each_at_the_start_of_its_room) {
    const std::array<uint16_t, kModemCodeBlocks> asBuilt = {59950, 60005, 60005,
                                                            60005, 60005, 22881};
    for (size_t i = 0; i < kModemCodeBlocks; ++i) {
        EXPECT_EQ(ModemCodeImage.lengths[i], asBuilt[i]) << "block " << i + 1;
        // Compares addresses, not contents: the block must be the store's own bytes and not a
        // copy.
        EXPECT_EQ(ModemCodeImage.starts[i], PayloadStoreData.blockBytes[i]) << "block " << i + 1;
    }
    EXPECT_EQ(LoaderImage.start, PayloadStoreData.loaderBytes);
}

TEST(Images, every_modem_code_block_boundary_falls_inside_a_full_data_record) {
    const Shape shape = walk(modemCodeBytes());
    // Bytes of the cut record that stay in the block before each boundary.
    const std::array<size_t, kModemCodeBlocks - 1> bytesIn = {9, 14, 13, 19, 12};
    // Both only move forward: boundaries rise, so the search for the next one goes on from the
    // record last found.
    size_t boundary = 0;
    size_t record = 0;
    for (size_t i = 0; i + 1 < kModemCodeBlocks; ++i) {
        boundary += ModemCodeImage.lengths[i];
        // Stops at the last record that starts before the boundary. A boundary between two records
        // would pick the earlier one and give 21 bytes for a full record, which matches no entry
        // above.
        while (record + 1 < shape.records.size() && shape.records[record + 1].at < boundary) {
            ++record;
        }
        const RawRecord& cut = shape.records[record];
        EXPECT_EQ(cut.type, kData) << "boundary " << i + 1;
        EXPECT_EQ(cut.length, 16) << "boundary " << i + 1;
        // With 19 bytes in, the block keeps the 4 header bytes and 15 data bytes; the last data
        // byte and the checksum open the next block.
        EXPECT_EQ(boundary - cut.at, bytesIn[i]) << "boundary " << i + 1;
    }
}

// Counts the places where `image` appears in the file at `path`.
size_t copiesInFile(const char* path, const std::vector<uint8_t>& image) {
    // A file that cannot be opened reads as empty and gives 0 copies, which fails the caller's
    // check for 1.
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    size_t copies = 0;
    // Moves on by one byte after a match, so overlapping copies count too.
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), image.begin(), image.end())) != bytes.end(); ++at) {
        ++copies;
    }
    return copies;
}

// One copy of each payload, never two: the loader and each block of the modem code lie in the
// executable file once and verbatim, so that a patch to the bytes in the file (fwx-pack's) is
// a patch to what the program reads.
TEST(Images, each_image_lies_in_the_executable_file_once_and_verbatim) {
    EXPECT_EQ(copiesInFile("/proc/self/exe", loaderBytes()), 1u);
    for (size_t i = 0; i < kModemCodeBlocks; ++i) {
        const std::vector<uint8_t> block(ModemCodeImage.starts[i],
                                         ModemCodeImage.starts[i] + ModemCodeImage.lengths[i]);
        EXPECT_EQ(copiesInFile("/proc/self/exe", block), 1u) << "block " << i + 1;
    }
}

}  // namespace
