// Text-mode lines as both PCs read them: carriage returns dropped, Ctrl-Z ends the file, lines
// as fgets cuts them, the buffer untouched when nothing is left.
#include "machines/firmware/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds text held in memory to firmware::textReadLine through a byte callback and checks the lines
// that come out. readAll calls it until it returns false and collects each line; the last test
// calls it directly to watch the caller's buffer and the source between calls.
struct Bytes {
    std::string data;
    size_t next = 0;
};

int nextByte(void* context) {
    auto* bytes = static_cast<Bytes*>(context);
    if (bytes->next == bytes->data.size()) {
        return -1;
    }
    // The cast keeps a byte of 0xFF at 255 instead of -1, which means the end of the data.
    return static_cast<unsigned char>(bytes->data[bytes->next++]);
}

std::vector<std::string> readAll(const std::string& data, uint16_t size) {
    Bytes bytes{data};
    firmware::TextSource source{nextByte, &bytes, false};
    std::vector<std::string> lines;
    std::vector<char> buffer(size);
    while (firmware::textReadLine(source, buffer.data(), size)) {
        lines.emplace_back(buffer.data());
    }
    return lines;
}

using Lines = std::vector<std::string>;

TEST(TextLines, carriage_returns_are_dropped_and_ctrl_z_ends_the_file) {
    EXPECT_EQ(readAll("AT\r\nATZ\r\n", 80), (Lines{"AT\n", "ATZ\n"}));
    // The literal is split because a hex escape takes every hex digit that follows, and the "af"
    // of "after" would join it.
    EXPECT_EQ(readAll("AT\r\n\x1a"
                      "after\n",
                      80),
              (Lines{"AT\n"}));
    EXPECT_EQ(readAll("A\rT", 80), (Lines{"AT"}));  // a lone CR goes too
    EXPECT_EQ(readAll("\x1a", 80), Lines{});
    EXPECT_EQ(readAll("", 80), Lines{});
}

TEST(TextLines, a_long_line_comes_in_pieces_of_size_minus_one) {
    EXPECT_EQ(readAll("abcdefg\nh", 4), (Lines{"abc", "def", "g\n", "h"}));
    // Three characters fill a buffer of 4 with its NUL, so the newline comes as a piece of its
    // own.
    EXPECT_EQ(readAll("abc\n", 4), (Lines{"abc", "\n"}));
}

TEST(TextLines, nothing_left_or_no_room_leaves_the_buffer_as_it_was) {
    Bytes bytes{"x"};
    firmware::TextSource source{nextByte, &bytes, false};
    char buffer[4] = "old";
    // Size 1 has room for the NUL only. The read fails without using up the "x", which the next
    // call still gets.
    EXPECT_FALSE(firmware::textReadLine(source, buffer, 1));
    EXPECT_STREQ(buffer, "old");
    EXPECT_TRUE(firmware::textReadLine(source, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "x");
    EXPECT_FALSE(firmware::textReadLine(source, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "x");
}

}  // namespace
