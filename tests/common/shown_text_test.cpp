// Names and messages from outside as the host shows them: nothing invisible, nothing a
// terminal would take as a command.
#include "common/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownText, escapes_what_a_reader_cannot_see_and_keeps_what_they_can) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        const char* shown;
        const char* visible;
    } cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"it's C:\\x", "it's C:\\x", "it's C:\\x"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x9E",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x9E",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x9E"},
        {"a\x1b[2J\x07\r\nb\x7F", "'a\\x1b[2J\\x07\\x0d\\x0ab\\x7f'",
         "a\\x1b[2J\\x07\\x0d\\x0ab\\x7f"},
        {"\0x"s, "'\\x00x'", "\\x00x"},
        // The byte-order mark, a zero-width space, a right-to-left override, a C1 control.
        {"\xEF\xBB\xBF"
         "COM2",
         "'\\uFEFFCOM2'", "\\uFEFFCOM2"},
        {"tty\xE2\x80\x8BS0", "'tty\\u200BS0'", "tty\\u200BS0"},
        {"x\xE2\x80\xAEtxt.exe", "'x\\u202Etxt.exe'", "x\\u202Etxt.exe"},
        {"\xC2\x9B"
         "2J",
         "'\\u009B2J'", "\\u009B2J"},
        {"tag\xF3\xA0\x80\x81", "'tag\\U000E0001'", "tag\\U000E0001"},
        // Bytes that are not UTF-8: a lone CSI, a stray continuation, an overlong NUL, a
        // surrogate, a sequence cut short, past U+10FFFF.
        {"\x9B"
         "2J",
         "'\\x9b2J'", "\\x9b2J"},
        {"a\x80", "'a\\x80'", "a\\x80"},
        {"\xC0\x80", "'\\xc0\\x80'", "\\xc0\\x80"},
        {"\xED\xA0\x80", "'\\xed\\xa0\\x80'", "\\xed\\xa0\\x80"},
        {"\xE2\x80", "'\\xe2\\x80'", "\\xe2\\x80"},
        {"\xF4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'", "\\xf4\\x90\\x80\\x80"},
        // Once quoted, a quote or backslash of the name is escaped so the quotes stay whole.
        {"it's\x01\\", "'it\\'s\\x01\\\\'", "it's\\x01\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(fwx::shown(c.text), c.shown);
        EXPECT_EQ(fwx::visible(c.text), c.visible);
        EXPECT_EQ(fwx::allVisible(c.text), c.text == c.shown);
    }
}

}  // namespace
