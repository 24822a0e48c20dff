/*
 * Feeds Intel HEX streams, built with the helpers of records.h, to a RecordReader bound to a
 * Flash, then checks the reader's result and the bytes that reached the flash. A base address
 * record (type 0x02 or 0x04) governs the data records after it, so the streams put the base first.
 * Broken streams are also fed both byte by byte and as one buffer, and the two ways must agree.
 * The last tests hand the stream to expectedFlash as a list of blocks instead.
 */
#include "modem/flash.h"

#include <gtest/gtest.h>

#include "records.h"
#include "support/case_name.h"

namespace modem {
namespace {

using test::concat;
using test::record;
using Result = RecordReader::Result;

// Stops at the first bad result, so that bytes after the failure cannot replace it. Otherwise
// returns what the last byte gave: Record if it completed a record, Incomplete for an empty
// stream.
Result feedAll(RecordReader& reader, const std::vector<uint8_t>& bytes) {
    Result last = Result::Incomplete;
    for (const uint8_t b : bytes) {
        last = reader.feed(b);
        if (last == Result::BadChecksum || last == Result::BadRecord) {
            break;
        }
    }
    return last;
}

TEST(ModemFlash, data_lands_at_segment_base_plus_offset_and_the_offset_wraps_in_its_segment) {
    Flash flash;
    RecordReader reader(flash);
    EXPECT_EQ(feedAll(reader,
                      concat({record(0x02, 0, {0x12, 0x34}), record(0x00, 0xFFFF, {0xA1, 0xA2})})),
              Result::Record);
    // Segment 0x1234 shifted left by 4 is base 0x12340; only the first data byte fits at offset
    // 0xFFFF.
    EXPECT_EQ(flash.at(0x12340 + 0xFFFF), 0xA1);
    EXPECT_EQ(flash.at(0x12340), 0xA2);  // wrapped to offset 0 of the same segment
    EXPECT_EQ(flash.programmed(), 2u);
}

TEST(ModemFlash, records_across_a_page_a_wrapping_segment_and_past_the_top_land_byte_by_byte) {
    struct Placed {
        uint8_t baseType;
        uint16_t base;
        uint16_t offset;
    };
    // The rows share one flash and must not overlap: programming only clears bits, so a second
    // write to an address could spoil the expected byte.
    const Placed placed[] = {
        {0x02, 0x1000, 0x0FF8},  // 0x10FF8 to 0x11007: from one page into the next
        {0x04, 0x0010, 0xFFF8},  // 0x10FFF8 to 0x10FFFF, then wraps to 0x100000
        {0x02, 0xFFFF, 0xFFF0},  // the top of segment space: 0x10FFE0 to 0x10FFEF
        {0x04, 0x0011, 0x0000},  // above the flash: lost
    };
    Flash flash;
    RecordReader reader(flash);
    size_t kept = 0;
    for (const Placed& p : placed) {
        // Seeded by the low offset byte, so data differs from row to row: 0xF8 gives 0xF8 to 0xFE,
        // then 0x00 to 0x08.
        const std::vector<uint8_t> data = test::sixteen(static_cast<uint8_t>(p.offset));
        const std::vector<uint8_t> bytes =
            concat({record(p.baseType, 0,
                           {static_cast<uint8_t>(p.base >> 8), static_cast<uint8_t>(p.base)}),
                    record(0x00, p.offset, data)});
        // The row above the flash must give Record too: data that falls outside is dropped without
        // an error.
        ASSERT_EQ(feedAll(reader, bytes), Result::Record);
        const uint32_t base = p.baseType == 0x02 ? uint32_t{p.base} << 4 : uint32_t{p.base} << 16;
        for (uint16_t i = 0; i < data.size(); ++i) {
            // The cast wraps the offset before the base is added: 0xFFF8 + 8 becomes 0, not
            // 0x10000.
            const uint32_t address = base + static_cast<uint16_t>(p.offset + i);
            if (address < Flash::kSize) {
                EXPECT_EQ(flash.at(address), data[i]) << std::hex << address;
                ++kept;
            }
        }
    }
    EXPECT_EQ(flash.programmed(), kept);
}

TEST(ModemFlash, a_linear_address_record_sets_the_upper_address_bits) {
    Flash flash;
    RecordReader reader(flash);
    feedAll(reader, concat({record(0x04, 0, {0x00, 0x01}), record(0x00, 0x0010, {0x5A})}));
    EXPECT_EQ(flash.at(0x10010), 0x5A);
}

TEST(ModemFlash, programming_only_clears_bits_until_the_next_erase) {
    Flash flash;
    flash.program(100, 0xF0);
    // The second write is ANDed with the first: 0xF0 & 0x3C is 0x30.
    flash.program(100, 0x3C);
    EXPECT_EQ(flash.at(100), 0x30);
    flash.erase();
    EXPECT_EQ(flash.at(100), 0xFF);
}

struct BadStream {
    const char* name;
    std::vector<uint8_t> bytes;
    Result result;
};

class ModemFlashRejects : public testing::TestWithParam<BadStream> {};

TEST_P(ModemFlashRejects, a_broken_record) {
    Flash flash;
    RecordReader reader(flash);
    EXPECT_EQ(feedAll(reader, GetParam().bytes), GetParam().result);
}

// The good record programs 0x5A before the failure, so the comparisons also cover what was kept
// and counted up to the bad record.
TEST_P(ModemFlashRejects, a_broken_record_behind_a_good_one_fed_byte_by_byte_or_at_once) {
    const std::vector<uint8_t> bytes = concat({record(0x00, 0, {0x5A}), GetParam().bytes});
    Flash flash;
    RecordReader reader(flash);
    EXPECT_EQ(feedAll(reader, bytes), GetParam().result);
    Flash atOnce;
    RecordReader whole(atOnce);
    EXPECT_EQ(whole.feed(bytes.data(), bytes.size()), GetParam().result);
    EXPECT_EQ(whole.records(), reader.records());
    EXPECT_TRUE(atOnce == flash);
}

// Flipping the lowest bit changes the record's sum by one, so it can no longer be 0. The index
// must lie inside the record.
std::vector<uint8_t> withFlippedByte(std::vector<uint8_t> bytes, size_t at) {
    bytes[at] ^= 0x01;
    return bytes;
}

// Index 7 is the fourth data byte, after four header bytes; index 4 of an empty record is its
// checksum. The other three streams carry correct checksums, so only their type or length can be
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModemFlashRejects,
    testing::Values(
        BadStream{"changed_data_byte", withFlippedByte(record(0x00, 0, test::sixteen(1)), 7),
                  Result::BadChecksum},
        BadStream{"changed_checksum", withFlippedByte(record(0x01, 0, {}), 4), Result::BadChecksum},
        BadStream{"unknown_type", record(0x07, 0, {1}), Result::BadRecord},
        BadStream{"segment_record_of_three_bytes", record(0x02, 0, {1, 2, 3}), Result::BadRecord},
        BadStream{"end_of_file_with_data", record(0x01, 0, {1}), Result::BadRecord}),
    fwxtest::caseName);

TEST(ModemFlash, expected_flash_walks_blocks_cut_anywhere_inside_records) {
    const std::vector<uint8_t> image = test::smallImage(7);
    Flash whole;
    const ImageBlock one[] = {{image.data(), static_cast<uint16_t>(image.size())}};
    ASSERT_TRUE(expectedFlash(Payload{one, 1}, whole));
    EXPECT_EQ(whole.programmed(), 40u * 16u);

    Flash cut;
    // The first cut falls 2 bytes into the first data record (7 + 2), the second after 14 data
    // bytes of the fifth (7 + 4 * 21 + 18 = 109), so a half-read record must carry over between
    // blocks.
    const ImageBlock three[] = {{image.data(), 9},
                                {image.data() + 9, 100},
                                {image.data() + 109, static_cast<uint16_t>(image.size() - 109)}};
    ASSERT_TRUE(expectedFlash(Payload{three, 3}, cut));
    EXPECT_TRUE(cut == whole);
}

TEST(ModemFlash, expected_flash_refuses_a_stream_without_its_end_of_file_record) {
    std::vector<uint8_t> image = test::smallImage(7);
    // An end of file record without data is 5 bytes long; all records before it stay whole.
    image.resize(image.size() - 5);
    const ImageBlock one[] = {{image.data(), static_cast<uint16_t>(image.size())}};
    Flash flash;
    EXPECT_FALSE(expectedFlash(Payload{one, 1}, flash));
}

}  // namespace
}  // namespace modem
