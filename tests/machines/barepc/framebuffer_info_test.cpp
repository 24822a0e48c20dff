// The screen the boot loader names in the multiboot information, read at the fields' offsets.
#include "machines/barepc/framebuffer_info.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "machines/barepc/multiboot_info.h"

namespace {

using barepc::ScreenKind;
namespace field = barepc::framebuffer_field;

// An information block with the framebuffer flag and fields as a loader writes them.
struct Block {
    // The size ends just past the colour layout, whose last byte is at 112 + 5 = 117. All bytes
    // start at zero, so a field that a test does not write reads as zero.
    std::array<uint8_t, 118> bytes{};

    Block(uint64_t address, uint32_t pitch, uint32_t width, uint32_t height, uint8_t bpp,
          uint8_t type) {
        put(0, barepc::multiboot_flags::kFramebuffer);
        // The address is 64 bits wide and goes in as two words, the low half first: 0x100000000 is
        // stored as 0 and then 1.
        put(field::kAddress, static_cast<uint32_t>(address));
        put(field::kAddress + 4, static_cast<uint32_t>(address >> 32));
        put(field::kPitch, pitch);
        put(field::kWidth, width);
        put(field::kHeight, height);
        bytes[field::kBitsPerPixel] = bpp;
        bytes[field::kType] = type;
    }
    // Stores the value lowest byte first, whatever the host's byte order or the offset's
    // alignment: 5120, which is 0x1400, becomes 00 14 00 00. The offset must leave room for four
    // bytes in the block, as nothing checks it.
    void put(uint32_t offset, uint32_t value) {
        for (uint32_t i = 0; i < 4; ++i) {
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    // The RGB layout: red, green and blue as position and size.
    Block& layout(std::array<uint8_t, 6> channels) {
        for (size_t i = 0; i < channels.size(); ++i) {
            bytes[112 + i] = channels[i];  // where GRUB writes it
        }
        // Returning the block lets a case be built in one expression; the block is then copied out
        // of the temporary, or info() called on it, before that expression ends.
        return *this;
    }
    // The bytes are parsed anew on each call, so a test makes its changes to the block first.
    barepc::FramebufferInfo info() const { return barepc::framebufferInfo(bytes.data()); }
};

// Red at bit 16, green at bit 8 and blue at bit 0, eight bits each; the top byte of a 32-bit pixel
// carries no colour.
constexpr std::array<uint8_t, 6> kXrgb = {16, 8, 8, 8, 0, 8};

// GRUB under a BIOS in text mode names the EGA text page: its type byte is at 109, and the
// bytes after it hold whatever they hold. An RGB framebuffer's layout is at 112.
TEST(FramebufferInfo, the_type_is_read_at_109_and_the_colour_layout_at_112) {
    Block text(0xB8000, 160, 80, 25, 16, barepc::framebuffer_type::kEgaText);
    text.bytes[110] = 16;  // what a type read one byte late would see
    EXPECT_EQ(text.info().kind, ScreenKind::VgaText);
    EXPECT_EQ(text.info().type, barepc::framebuffer_type::kEgaText);

    const barepc::FramebufferInfo rgb =
        Block(0x80000000, 5120, 1280, 800, 32, 1).layout(kXrgb).info();
    EXPECT_EQ(rgb.kind, ScreenKind::Drawn);
    EXPECT_EQ(rgb.address, 0x80000000u);
    EXPECT_EQ(rgb.pitch, 5120u);
    EXPECT_EQ(rgb.width, 1280u);
    EXPECT_EQ(rgb.height, 800u);
    EXPECT_EQ(rgb.red.position, 16);
    EXPECT_EQ(rgb.green.position, 8);
    EXPECT_EQ(rgb.blue.size, 8);
}

TEST(FramebufferInfo, no_framebuffer_flag_means_vga_text) {
    Block none(0x80000000, 5120, 1280, 800, 32, 1);
    // Clears the flags word alone: the framebuffer fields still hold plausible values, yet must be
    // ignored.
    none.put(0, 0);
    EXPECT_EQ(none.info().kind, ScreenKind::VgaText);
}

struct KindCase {
    // Becomes the end of the test's name, so it must be unique in its list and made of letters,
    // digits and underscores only.
    const char* name;
    Block block;
    ScreenKind kind;
};

class FramebufferKinds : public testing::TestWithParam<KindCase> {};

TEST_P(FramebufferKinds, say_whether_the_kernel_can_draw_there) {
    EXPECT_EQ(GetParam().block.info().kind, GetParam().kind);
}

// The refused cases each break one condition. From 0xFFF00000 only 1,048,576 bytes remain below 4
// GiB, but 5120 * 800 needs 4,096,000. A red channel of 8 bits at bit 12 ends at 20, past a 16-bit
// pixel. A line of 640 pixels of 4 bytes needs 2560 bytes, more than a pitch of 2000. The smallest
// screen accepted, 640x400, is 80 by 25 cells of 8x16, and its pitch of 1920 is exactly 640 * 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramebufferKinds,
    testing::Values(
        KindCase{"rgb565", Block(0xE0000000, 2048, 1024, 768, 16, 1).layout({11, 5, 5, 6, 0, 5}),
                 ScreenKind::Drawn},
        KindCase{"bgr24_smallest",
                 Block(0xE0000000, 1920, 640, 400, 24, 1).layout({0, 8, 8, 8, 16, 8}),
                 ScreenKind::Drawn},
        KindCase{"above_4_gib", Block(0x100000000, 5120, 1280, 800, 32, 1).layout(kXrgb),
                 ScreenKind::Unreachable},
        KindCase{"ending_past_4_gib", Block(0xFFF00000, 5120, 1280, 800, 32, 1).layout(kXrgb),
                 ScreenKind::Unreachable},
        KindCase{"indexed_8_bits", Block(0xE0000000, 1024, 1024, 768, 8, 0),
                 ScreenKind::Undrawable},
        KindCase{"depth_of_12",
                 Block(0xE0000000, 2048, 1024, 768, 12, 1).layout({8, 4, 4, 4, 0, 4}),
                 ScreenKind::Undrawable},
        KindCase{"channel_past_the_pixel",
                 Block(0xE0000000, 2048, 1024, 768, 16, 1).layout({12, 8, 5, 6, 0, 5}),
                 ScreenKind::Undrawable},
        KindCase{"smaller_than_640x400", Block(0xE0000000, 2560, 640, 350, 32, 1).layout(kXrgb),
                 ScreenKind::Undrawable},
        KindCase{"pitch_shorter_than_a_line",
                 Block(0xE0000000, 2000, 640, 480, 32, 1).layout(kXrgb), ScreenKind::Undrawable}),
    [](const testing::TestParamInfo<KindCase>& param) { return std::string(param.param.name); });

// Where the text screen cannot be drawn in colour, whether two pixel values can still show it.
struct WritableCase {
    const char* name;
    Block block;
    bool writable;
};

class WritablePixels : public testing::TestWithParam<WritableCase> {};

TEST_P(WritablePixels, say_whether_the_refusal_can_be_drawn_there) {
    EXPECT_EQ(barepc::pixelsWritable(GetParam().block.info()), GetParam().writable);
}

// Less is asked here than for drawing in colour: an address above 4 GiB, a small screen and an
// indexed one all pass. The pitch must still hold a line, and the screen at least one cell: 8x15
// is one row short, though its pitch of 32 is enough for 8 pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritablePixels,
    testing::Values(
        WritableCase{"indexed_8_bits", Block(0xE0000000, 1024, 1024, 768, 8, 0), true},
        WritableCase{"ten_bits_a_channel",
                     Block(0xE0000000, 4096, 1024, 768, 32, 1).layout({20, 10, 10, 10, 0, 10}),
                     true},
        WritableCase{"smaller_than_640x400", Block(0xE0000000, 1280, 320, 200, 32, 1).layout(kXrgb),
                     true},
        WritableCase{"above_4_gib", Block(0x4000000000, 5120, 1280, 800, 32, 1).layout(kXrgb),
                     true},
        WritableCase{"depth_of_12",
                     Block(0xE0000000, 2048, 1024, 768, 12, 1).layout({8, 4, 4, 4, 0, 4}), false},
        WritableCase{"four_bits_indexed", Block(0xE0000000, 512, 1024, 768, 4, 0), false},
        WritableCase{"unknown_type", Block(0xE0000000, 4096, 1024, 768, 32, 3), false},
        WritableCase{"pitch_shorter_than_a_line",
                     Block(0xE0000000, 2000, 640, 480, 32, 1).layout(kXrgb), false},
        WritableCase{"no_room_for_a_cell", Block(0xE0000000, 32, 8, 15, 32, 1).layout(kXrgb),
                     false}),
    [](const testing::TestParamInfo<WritableCase>& param) {
        return std::string(param.param.name);
    });

TEST(PlainPixels, rgb_is_every_bit_and_none_whatever_the_layout) {
    // The channels cover only 30 of the 32 bits, yet the light value sets all 32, as it comes from
    // the depth and not from the layout.
    const Block deep = Block(0xE0000000, 4096, 1024, 768, 32, 1).layout({20, 10, 10, 10, 0, 10});
    EXPECT_EQ(barepc::plainPixels(deep.info(), nullptr).light, 0xFFFFFFFFu);
    EXPECT_EQ(barepc::plainPixels(deep.info(), nullptr).dark, 0u);
    // With a depth of 15 the light value is 15 set bits, 0x7FFF, not the 16 of the two bytes a
    // pixel takes up.
    const Block rgb15 = Block(0xE0000000, 2048, 320, 200, 15, 1).layout({10, 5, 5, 5, 0, 5});
    EXPECT_EQ(barepc::plainPixels(rgb15.info(), nullptr).light, 0x7FFFu);
}

TEST(PlainPixels, indexed_takes_the_palettes_brightest_and_darkest_entries) {
    Block indexed(0xE0000000, 1024, 1024, 768, 8, 0);
    indexed.put(field::kPaletteAddress, 0x9000);
    // Writing the low byte is enough for a size of 4, since the rest of the block is zero.
    indexed.bytes[field::kPaletteSize] = 4;
    const barepc::FramebufferInfo info = indexed.info();
    EXPECT_EQ(info.paletteAddress, 0x9000u);
    EXPECT_EQ(info.paletteSize, 4u);
    // Four entries of three bytes each. Entry 2 (250, 250, 240) is the brightest and entry 1 (0,
    // 0, 10) the darkest; neither is first or last, so a choice by position would fail.
    const std::array<uint8_t, 12> palette = {40, 40, 40, 0, 0, 10, 250, 250, 240, 170, 170, 170};
    // The colours are read through this pointer; the 0x9000 in the block is only a number to the
    // test and is not an address in its process.
    const barepc::PlainPixels pixels = barepc::plainPixels(info, palette.data());
    // Pixel values on an indexed screen are entry numbers, not colours.
    EXPECT_EQ(pixels.light, 2u);
    EXPECT_EQ(pixels.dark, 1u);
    // No palette named: a VGA's own, white 15 and black 0.
    EXPECT_EQ(barepc::plainPixels(info, nullptr).light, 15u);
    // The information still names a palette of 4 entries, so it is the null pointer that selects
    // the default values.
    EXPECT_EQ(barepc::plainPixels(info, nullptr).dark, 0u);
}

}  // namespace
