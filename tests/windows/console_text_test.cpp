// What the Windows console is sent, and what its key events mean: the parts a console under
// wine does not show (its virtual terminal sequences, its attributes, its key records).
#include "machines/host/windows/console_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleText, glyphs_are_code_page_437_and_only_the_console_controls_pass) {
    std::wstring text;
    for (const uint8_t byte : {uint8_t{'A'}, uint8_t{0x1B}, uint8_t{0x0D}, uint8_t{0x0A},
                               uint8_t{0x07}, uint8_t{0xB1}, uint8_t{0xDB}, uint8_t{0x00}}) {
        host::appendTextUtf16(byte, text);
    }
    // ESC is drawn as its arrow, never sent; the shade and the block are the progress bar's.
    EXPECT_EQ(text, std::wstring(L"A\u2190\r\n\a\u2592\u2588 "));
    std::wstring glyph;
    host::appendGlyphUtf16(0x0A, glyph);
    EXPECT_EQ(glyph, L"\u25D9");
}

TEST(ConsoleText, colours_go_out_in_the_terminal_order_and_the_console_api_keeps_the_pc_bits) {
    // Bright yellow (PC 0x0E) on blue (PC 1): terminal yellow is 3, blue is 4.
    EXPECT_EQ(host::vtAttribute(0x1E), "\x1b[0;93;44m");
    // Grey on black is the console's own colours; blinking red on cyan.
    EXPECT_EQ(host::vtAttribute(0x07), "\x1b[0m");
    EXPECT_EQ(host::vtAttribute(0xB4), "\x1b[0;5;31;46m");
    EXPECT_EQ(host::vtCursorTo(80, 25), "\x1b[25;80H");
    EXPECT_EQ(host::vtCursorVisible(false), "\x1b[?25l");
    EXPECT_EQ(host::consoleAttribute(0x1E),
              FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE);
    EXPECT_EQ(host::consoleAttribute(0x80) & BACKGROUND_INTENSITY, BACKGROUND_INTENSITY);
}

KEY_EVENT_RECORD keyDown(wchar_t typed, WORD virtualKey = 0) {
    KEY_EVENT_RECORD key{};
    key.bKeyDown = TRUE;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = virtualKey;
    key.uChar.UnicodeChar = typed;
    return key;
}

TEST(ConsoleText, key_events_become_the_pc_keystrokes) {
    const auto enter = host::keystrokeOf(keyDown(L'\r', VK_RETURN));
    ASSERT_TRUE(enter);
    EXPECT_EQ(enter->character, pc::Keystroke::enter().character);
    EXPECT_EQ(enter->scanCode, pc::Keystroke::enter().scanCode);
    // With processed input off, Ctrl-C is a key typing 0x03, as the PC's BIOS reads it.
    const auto ctrlC = host::keystrokeOf(keyDown(0x03, 'C'));
    ASSERT_TRUE(ctrlC);
    EXPECT_EQ(ctrlC->character, 0x03);
    EXPECT_EQ(ctrlC->scanCode, pc::Keystroke::ctrlC().scanCode);
    const auto y = host::keystrokeOf(keyDown(L'y', 'Y'));
    ASSERT_TRUE(y);
    EXPECT_EQ(y->character, 'y');
    // Shift alone, an arrow, a key going up and a letter beyond ASCII type nothing.
    EXPECT_FALSE(host::keystrokeOf(keyDown(0, VK_SHIFT)));
    EXPECT_FALSE(host::keystrokeOf(keyDown(0, VK_LEFT)));
    EXPECT_FALSE(host::keystrokeOf(keyDown(0, VK_CANCEL)));
    KEY_EVENT_RECORD up = keyDown(L'y', 'Y');
    up.bKeyDown = FALSE;
    EXPECT_FALSE(host::keystrokeOf(up));
    EXPECT_FALSE(host::keystrokeOf(keyDown(L'\u00E9')));
}

}  // namespace
