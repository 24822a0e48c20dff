/*
 * Checks how typed bytes become key presses on a PC keyboard, and how one press becomes a QMP
 * command. A table pairs input bytes with the chords expected in order, a chord being the keys
 * held together. The last test compares the whole send-key text, where the keys keep the chord's
 * order.
 */
#include "machines/qemu/guest_keys.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace {

using fwxqemu::chordsForInput;
using fwxqemu::KeyChord;

struct KeyCase {
    const char* name;
    std::string input;
    std::vector<KeyChord> chords;
};

// GoogleTest prints a failing parameter through this operator, so a failure shows the case's name
// and not a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const KeyCase& c) {
    return os << c.name;
}

class GuestKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(GuestKeys, typed_bytes_become_the_keys_of_a_pc_keyboard) {
    EXPECT_EQ(chordsForInput(GetParam().input), GetParam().chords);
}

INSTANTIATE_TEST_SUITE_P(
    Input, GuestKeys,
    testing::Values(
        KeyCase{"answers", "yN", {{"y"}, {"shift", "n"}}},
        KeyCase{"ctrl_c", "\x03", {{"ctrl", "c"}}},
        KeyCase{"ctrl_backslash_is_break", "\x1c", {{"ctrl", "pause"}}},
        KeyCase{"enter_and_edit", "\r\n\b\x7f", {{"ret"}, {"ret"}, {"backspace"}, {"backspace"}}},
        KeyCase{"switch_text", "/b=1?", {{"slash"}, {"b"}, {"equal"}, {"1"}, {"shift", "slash"}}},
        KeyCase{"cursor_keys", "\x1b[A\x1b[D\x1b", {{"up"}, {"left"}, {"esc"}}},
        KeyCase{"unknown_escape_is_esc_then_text",
                "\x1b[Z",
                {{"esc"}, {"bracket_left"}, {"shift", "z"}}},
        KeyCase{"no_key_dropped", std::string("\x80\xff\x1d", 3), {}}),
    fwxtest::caseName);

TEST(GuestKeyCommand, presses_the_chord_through_qmp_send_key) {
    EXPECT_EQ(fwxqemu::sendKeyCommand({"ctrl", "pause"}),
              R"({"execute":"send-key","arguments":{"keys":[{"type":"qcode","data":"ctrl"},)"
              R"({"type":"qcode","data":"pause"}]}})");
}

}  // namespace
