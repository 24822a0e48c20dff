/*
 * Checks how a settings text is split into numbered lines, or refused with the file name and line
 * number of a control byte. Each case goes through one helper that flattens either outcome into a
 * string, so successes and failures share one table and one comparison.
 */
#include "common/setting_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// What an editor that marks a file as UTF-8 puts at its start.
const std::string kByteOrderMark = "\xEF\xBB\xBF";

// The lines as "number:text", one string, for one comparison per case.
std::string read(const std::string& text) {
    fwx::Result<std::vector<fwx::SettingLine>> lines = fwx::settingLines("f.conf", text);
    if (!lines) {
        return "failure " + lines.failure().message;
    }
    std::string out;
    for (const fwx::SettingLine& line : *lines) {
        // The bar closes each line, so blanks kept at its end show up in the comparison, and a
        // text without settings gives an empty string.
        out += std::to_string(line.number) + ":" + line.text + "|";
    }
    return out;
}

TEST(SettingLines, skip_blanks_and_comments_and_take_the_endings_editors_write) {
    // Skipped lines still count: in comments_and_blanks four lines are dropped and c is number 5.
    // The nul case needs its s suffix, as a plain literal would end at the zero byte.
    const struct {
        const char* name;
        std::string text;
        std::string lines;
    } cases[] = {
        {"plain", "a = 1\nb = 2\n", "1:a = 1|2:b = 2|"},
        {"no_last_ending", "a = 1\nb = 2", "1:a = 1|2:b = 2|"},
        {"comments_and_blanks", "# a\n\n  \t\n  # b\nc\n", "5:c|"},
        {"crlf", "a = 1\r\n# x\r\nb = 2\r\n", "1:a = 1|3:b = 2|"},
        {"byte_order_mark", kByteOrderMark + "# first\r\na\r\n", "2:a|"},
        {"byte_order_mark_before_a_setting", kByteOrderMark + "a\n", "1:a|"},
        {"blanks_kept", "  a = 1 \t\n", "1:  a = 1 \t|"},
        {"empty", "", ""},
        {"a_mark_later_is_text", "a\n" + kByteOrderMark + "b\n", "1:a|2:" + kByteOrderMark + "b|"},
        {"lone_cr", "a\rb\n", "failure f.conf:1: a control byte (0x0D) in the line"},
        {"nul", "a\n# fine\nb\0c\n"s, "failure f.conf:3: a control byte (0x00) in the line"},
        {"escape", "a\x1b[2J\n", "failure f.conf:1: a control byte (0x1B) in the line"},
        {"delete", "a\x7f\n", "failure f.conf:1: a control byte (0x7F) in the line"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.text), c.lines) << c.name;
    }
}

}  // namespace
