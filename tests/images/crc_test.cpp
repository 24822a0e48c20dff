/*
 * Checks imageCrc, which runs one CRC-16 through a table of kModemCodeBlocks blocks, against a
 * published check value, the build constant and a slow bitwise calculation. cut() builds such
 * tables over any byte vector, so the tests can move the block boundaries and show that the
 * running value carries across them. The last test drives the byte-level functions directly and
 * depends on the running value they share.
 */
#include "images/crc.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "images/image_bytes.h"
#include "support/case_name.h"

namespace {

using Lengths = std::array<uint16_t, kModemCodeBlocks>;

// A table over `bytes` cut into blocks of the given lengths, in order.
ModemCodeTable cut(const std::vector<uint8_t>& bytes, const Lengths& lengths) {
    // The table borrows the bytes, so `bytes` must outlive it.
    ModemCodeTable table{};
    size_t offset = 0;
    for (size_t i = 0; i < kModemCodeBlocks; ++i) {
        table.starts[i] = bytes.data() + offset;
        table.lengths[i] = lengths[i];
        offset += lengths[i];
    }
    // Lengths that do not add up to the whole vector are reported here, though the table is still
    // returned.
    EXPECT_EQ(offset, bytes.size());
    return table;
}

// The bit-at-a-time definition of the same CRC, as the reference.
uint16_t bitwiseCrc(const std::vector<uint8_t>& bytes) {
    // Starts from all ones and has no final XOR. 0x8408 is the bit-reversed form of polynomial
    // 0x1021, which suits taking the low bit first.
    uint16_t value = 0xFFFF;
    for (uint8_t b : bytes) {
        value = static_cast<uint16_t>(value ^ b);
        for (int bit = 0; bit < 8; ++bit) {
            value = static_cast<uint16_t>((value & 1) != 0 ? (value >> 1) ^ 0x8408 : value >> 1);
        }
    }
    return value;
}

struct CheckCut {
    const char* name;
    Lengths lengths;
};

// GoogleTest finds this by its name and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const CheckCut& c, std::ostream* os) {
    *os << c.name;
}

class CrcCheckValue : public testing::TestWithParam<CheckCut> {};

TEST_P(CrcCheckValue, is_0x6F91_over_the_nine_digits_however_they_are_cut) {
    const std::string digits = "123456789";
    const std::vector<uint8_t> bytes(digits.begin(), digits.end());
    EXPECT_EQ(imageCrc(cut(bytes, GetParam().lengths)), 0x6F91);
}

INSTANTIATE_TEST_SUITE_P(Crc, CrcCheckValue,
                         testing::Values(CheckCut{"FourThenOnes", {4, 1, 1, 1, 1, 1}},
                                         CheckCut{"OnesThenFour", {1, 1, 1, 1, 1, 4}},
                                         CheckCut{"TwosThenOnes", {2, 2, 2, 1, 1, 1}},
                                         CheckCut{"LargestInTheMiddle", {1, 1, 4, 1, 1, 1}}),
                         fwxtest::caseName);

TEST(Crc, of_the_embedded_modem_code_matches_the_build_constant) {
    EXPECT_EQ(imageCrc(), expectedModemCodeCrc);
    EXPECT_EQ(imageCrc(), expectedModemCodeCrc) << "a second run must start from 0xFFFF again";
}

TEST(Crc, of_the_embedded_modem_code_matches_the_bitwise_definition) {
    EXPECT_EQ(imageCrc(), bitwiseCrc(modemCodeBytes()));
}

TEST(Crc, of_the_modem_code_does_not_depend_on_where_the_blocks_are_cut) {
    const std::vector<uint8_t> bytes = modemCodeBytes();
    // The cuts below are written for exactly this size, so another size must stop the test before
    // they are used.
    ASSERT_EQ(bytes.size(), 322851u);
    // Each row adds up to 322,851. They include the largest length a uint16_t holds, 65535, and a
    // single byte, at the start and at the end.
    const Lengths cuts[] = {
        {53809, 53809, 53809, 53808, 53808, 53808},
        {65535, 65535, 65535, 65535, 60710, 1},
        {1, 65535, 65535, 65535, 65535, 60710},
        {64000, 64000, 64000, 64000, 64000, 2851},
    };
    for (const Lengths& lengths : cuts) {
        EXPECT_EQ(imageCrc(cut(bytes, lengths)), expectedModemCodeCrc);
    }
}

TEST(Crc, changes_when_any_single_byte_of_the_modem_code_changes) {
    std::vector<uint8_t> bytes = modemCodeBytes();
    const Lengths asBuilt = {59950, 60005, 60005, 60005, 60005, 22881};
    // The first and last bytes and the bytes on either side of every block boundary.
    std::vector<size_t> positions = {0, bytes.size() - 1};
    size_t boundary = 0;
    // Stops before the last block, whose end is already in the list. The first boundary is 59950,
    // so positions 59949 and 59950 are added; in all there are 12 positions.
    for (size_t i = 0; i + 1 < kModemCodeBlocks; ++i) {
        boundary += asBuilt[i];
        positions.push_back(boundary - 1);
        positions.push_back(boundary);
    }
    for (size_t position : positions) {
        // Flips the lowest bit, the highest bit and then all eight.
        for (const uint8_t flip : std::array<uint8_t, 3>{0x01, 0x80, 0xFF}) {
            bytes[position] = static_cast<uint8_t>(bytes[position] ^ flip);
            EXPECT_NE(imageCrc(cut(bytes, asBuilt)), expectedModemCodeCrc)
                << "byte " << position << " XOR " << int{flip};
            // The same XOR again restores the byte, so each check sees exactly one change.
            bytes[position] = static_cast<uint8_t>(bytes[position] ^ flip);
        }
    }
}

TEST(Crc, reset_puts_the_running_value_back_to_its_initial_value) {
    crcUpdate(0x31);
    EXPECT_NE(crcValue(), kCrcInitial);
    crcReset();
    EXPECT_EQ(crcValue(), kCrcInitial);
}

}  // namespace
