// The bare PC's text screen read back from the pixels drawn on a framebuffer.
#include "machines/qemu/screen_dump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "machines/firmware/screen_font.h"

namespace {

constexpr uint32_t kColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A screen dump of `page` (80x25 cells of character and attribute) drawn as the kernel draws
// it on a framebuffer of `width` by `height`, with the cursor over cell `cursor`.
std::string dumpOf(const std::string& page, unsigned width, unsigned height, unsigned cursor) {
    const unsigned scale = std::min(width / 640, height / 400);
    const unsigned left = (width - 640 * scale) / 2;
    const unsigned top = (height - 400 * scale) / 2;
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::string pixels(size_t{width} * height * 3, '\0');
    for (unsigned cell = 0; cell < 2000; ++cell) {
        const auto character = static_cast<uint8_t>(page[cell * 2]);
        const auto attribute = static_cast<uint8_t>(page[cell * 2 + 1]);
        for (unsigned y = 0; y < 16 * scale; ++y) {
            const unsigned row = y / scale;
            uint8_t bits = firmware::kScreenFont[character][row];
            if (cell == cursor && row >= 14) {
                bits = 0xFF;
            }
            for (unsigned x = 0; x < 8 * scale; ++x) {
                const bool set = (bits & (0x80u >> (x / scale))) != 0;
                const uint32_t rgb = kColours[set ? attribute & 0x0F : (attribute >> 4) & 0x07];
                const size_t at = (size_t{top + cell / 80 * 16 * scale + y} * width + left +
                                   cell % 80 * 8 * scale + x) *
                                  3;
                pixels[at] = static_cast<char>(rgb >> 16);
                pixels[at + 1] = static_cast<char>(rgb >> 8);
                pixels[at + 2] = static_cast<char>(rgb);
            }
        }
    }
    return header + pixels;
}

// Every character of code page 437 but the blanks, bright on every background (a dark
// foreground cannot tell an inverse glyph from its pair: 07 and 08, DD and DE).
std::string everyGlyphPage() {
    std::string page(4000, '\0');
    for (unsigned cell = 0; cell < 2000; ++cell) {
        const auto character = static_cast<uint8_t>(cell % 256);
        const bool blank = character == 0 || character == ' ' || character == 0xFF;
        page[cell * 2] = static_cast<char>(blank ? ' ' : character);
        const auto foreground = static_cast<uint8_t>(8 + cell % 8);
        const auto background = static_cast<uint8_t>((cell / 8) % 8);
        page[cell * 2 + 1] = static_cast<char>(background << 4 | foreground);
    }
    return page;
}

TEST(ScreenDump, every_glyph_reads_back_at_any_scale_with_the_cursor_over_a_cell) {
    const std::string page = everyGlyphPage();
    for (const auto& [width, height] :
         {std::pair{640u, 400u}, std::pair{1280u, 800u}, std::pair{1024u, 768u}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::string cells = fwxqemu::cellsOfScreenDump(dumpOf(page, width, height, 100));
        ASSERT_EQ(cells.size(), page.size());
        for (unsigned cell = 0; cell < 2000; ++cell) {
            const auto expected = static_cast<uint8_t>(page[cell * 2]);
            const auto found = static_cast<uint8_t>(cells[cell * 2]);
            // Glyphs that are the same but for the rows under the cursor cannot be told apart
            // where it stands.
            if (cell != 100) {
                EXPECT_EQ(found, expected) << "cell " << cell;
            }
            // A blank has no foreground to read.
            if (expected != ' ' && expected != 0xDB) {
                EXPECT_EQ(cells[cell * 2 + 1], page[cell * 2 + 1]) << "cell " << cell;
            }
        }
    }
}

TEST(ScreenDump, what_is_no_dump_of_a_screen_gives_nothing) {
    EXPECT_EQ(fwxqemu::cellsOfScreenDump(""), "");
    EXPECT_EQ(fwxqemu::cellsOfScreenDump("P6\n320 200\n255\n" + std::string(320 * 200 * 3, '\0')),
              "");
    EXPECT_EQ(fwxqemu::cellsOfScreenDump("P6\n640 400\n255\n" + std::string(1000, '\0')), "");
    EXPECT_EQ(fwxqemu::cellsOfScreenDump("P5\n640 400\n255\n" + std::string(640 * 400, '\0')), "");
}

}  // namespace
