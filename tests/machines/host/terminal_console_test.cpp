// The host terminal console: its translations, and runs of the executable inside a real
// terminal (a tmux pane of 80 by 25).
#include "machines/host/posix/terminal_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "machines/host/cp437.h"
#include "machines/host/posix/terminal_charset.h"
#include "support/scratch_folder.h"
#include "support/tmux_pane.h"

namespace {

using host::TerminalConsole;

// The rows take one byte from each kind of range: plain ASCII, a control that must stay a control
// (0x08 remains a backspace and does not become a glyph), and the upper half, where one byte
// becomes a two- or three-byte UTF-8 sequence, as 0xDB gives U+2588.
TEST(TerminalConsole, shows_code_page_437_as_unicode) {
    const struct {
        uint8_t character;
        const char* utf8;
    } cases[] = {
        {'A', "A"},       {0x08, "\b"},     {0x80, "\u00C7"}, {0xB0, "\u2591"}, {0xC4, "\u2500"},
        {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
    };
    for (const auto& c : cases) {
        std::string out;
        host::appendCp437AsUtf8(c.character, out);
        // The cast matters: a uint8_t would be streamed as a raw character, not as a hex number.
        EXPECT_EQ(out, c.utf8) << std::hex << int(c.character);
    }
}

// Ctrl-C is expected as an ordinary keystroke with character 0x03. Carriage return and line feed
// must both give Enter, since which of them arrives depends on the terminal's input modes.
TEST(TerminalConsole, takes_ctrl_c_and_enter_from_input_bytes) {
    EXPECT_EQ(TerminalConsole::keystrokeFor(0x03).character, 0x03);
    EXPECT_EQ(TerminalConsole::keystrokeFor('\r').character, pc::Keystroke::enter().character);
    EXPECT_EQ(TerminalConsole::keystrokeFor('\n').character, pc::Keystroke::enter().character);
    EXPECT_EQ(TerminalConsole::keystrokeFor('y').character, 'y');
}

// Sets a locale variable for the life of the object, and puts the old value back.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before the variable is changed, because setenv and
        // unsetenv may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        // Null removes the variable, while an empty string sets it to empty; the codeset test
        // needs both states.
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    }
    ~ScopedVariable() {
        // An empty optional means the variable did not exist before, so it is removed again and
        // not left behind as an empty one.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// The order is LC_ALL, LC_CTYPE, LANG, and an empty value counts as unset: in the third row LC_ALL
// is "", so LC_CTYPE's C.UTF-8 wins over LANG's C. A modifier such as @euro is not part of the
// codeset.
TEST(TerminalConsole, takes_the_codeset_from_the_first_locale_variable_that_is_set) {
    const struct {
        const char* all;
        const char* ctype;
        const char* lang;
        const char* codeset;
    } cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", "UTF-8"},
        {"C", nullptr, "en_US.UTF-8", "ANSI_X3.4-1968"},
        {"", "C.UTF-8", "C", "UTF-8"},  // an installed locale, as its data says
        {nullptr, "POSIX", "en_US.UTF-8", "ANSI_X3.4-1968"},
        {nullptr, nullptr, "de_DE.ISO-8859-1@euro", "ISO-8859-1"},
        {nullptr, nullptr, "de_DE", "ANSI_X3.4-1968"},  // not installed, no codeset in the name
        {nullptr, nullptr, nullptr, "ANSI_X3.4-1968"},
    };
    for (const auto& c : cases) {
        // All three variables are set or removed in every row, so the runner's own locale cannot
        // leak in; the destructors put them back at the end of each pass.
        ScopedVariable all("LC_ALL", c.all);
        ScopedVariable ctype("LC_CTYPE", c.ctype);
        ScopedVariable lang("LANG", c.lang);
        EXPECT_EQ(host::TerminalCharset::localeCodeset(), c.codeset)
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

// The same byte is followed through several sets: 0x82 is the single byte 0xE9 in Latin-1 but
// falls back to a plain e in ASCII, and 0xDB becomes # where no block exists. An unknown charset
// name behaves like ASCII.
TEST(TerminalConsole, shows_each_glyph_in_the_terminals_character_set_or_as_ascii) {
    const struct {
        const char* codeset;
        uint8_t character;
        const char* shown;
    } cases[] = {
        {"UTF-8", 0x1B, "\u2190"},     {"UTF-8", 0x01, "\u263A"},
        {"UTF-8", 0x7F, "\u2302"},     {"UTF-8", 0x00, " "},
        {"ISO-8859-1", 0x82, "\xE9"},  {"ISO-8859-1", 0x14, "\xB6"},
        {"ISO-8859-1", 0xB0, "."},     {"ISO-8859-1", 0xDB, "#"},
        {"ISO-8859-1", 0x1B, "<"},     {"ANSI_X3.4-1968", 0x82, "e"},
        {"ANSI_X3.4-1968", 0xC4, "-"}, {"ANSI_X3.4-1968", 0xE1, "B"},
        {"KOI8-R", 0xC4, "\x80"},      {"no-such-charset", 0xDB, "#"},
    };
    for (const auto& c : cases) {
        std::string out;
        host::TerminalCharset(c.codeset).appendGlyph(c.character, out);
        EXPECT_EQ(out, c.shown) << c.codeset << " " << std::hex << int(c.character);
    }
}

TEST(TerminalConsole, passes_only_the_consoles_own_controls_in_standard_output) {
    const host::TerminalCharset utf8("UTF-8");
    std::string out;
    const uint8_t bytes[] = {0x0D, 0x0A, 0x08, 0x07, 0x09, 0x1B, 0x0C, 0x9B, 0x41};
    for (uint8_t byte : bytes) {
        utf8.appendText(byte, out);
    }
    EXPECT_EQ(out, "\r\n\b\a\t\u2190\u2640\u00A2A");
}

// The shell around a run in a pane: the terminal's modes before and after (in files of the
// test's folder), the exit code, and a pause so that the pane stays to be read.
std::string inShell(const fwxtest::ScratchFolder& folder, const std::string& arguments) {
    // The echo of $? must directly follow the run, or it would report another command's status.
    // "modes-kept" is printed last and only if the two stty dumps are equal, so waiting for it
    // both checks the modes and ensures the rc line is already out.
    return "cd " + folder.path() + " && stty -g > stty-before; LANG=C.UTF-8 " + FWX_EXECUTABLE +
           " " + arguments +
           "; echo rc=$?; stty -g > stty-after; cmp -s stty-before stty-after && echo "
           "modes-kept; sleep 600";
}

// The row of the pane that holds `text`, from 1, and its column, from 1; 0 when absent.
std::pair<int, int> positionOf(const std::string& screen, const std::string& text) {
    int row = 1;
    size_t start = 0;
    while (start <= screen.size()) {
        const size_t end = screen.find('\n', start);
        // On the last line end is npos, and substr cuts the oversized length to what is left. The
        // column found counts bytes, so it equals the screen column only when the text before it
        // on the row is ASCII.
        const std::string line = screen.substr(start, end - start);
        const size_t column = line.find(text);
        if (column != std::string::npos) {
            return {row, static_cast<int>(column) + 1};
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
        ++row;
    }
    return {0, 0};
}

TEST(TerminalConsole, draws_the_credits_screen_in_a_real_terminal_and_restores_it) {
    fwxtest::ScratchFolder folder("terminal-console");
    fwxtest::TmuxPane pane(folder, inShell(folder, "/tvk"));
    if (!pane.available()) {
        GTEST_SKIP() << "no tmux";
    }
    ASSERT_TRUE(pane.waitFor("Hit any key...")) << pane.text();
    const std::string screen = pane.text();
    // Positions here count from 1, so row 1, column 20 is the cell that zero-based cursor
    // addressing calls 0, 19.
    EXPECT_EQ(positionOf(screen, "Tavrik Modem Software Downloader"), std::make_pair(1, 20));
    EXPECT_EQ(positionOf(screen, " Version 1.00"), std::make_pair(2, 33));
    EXPECT_EQ(positionOf(screen, "Copyright (C) fwx developers"), std::make_pair(4, 8));
    EXPECT_EQ(positionOf(screen, "Hit any key..."), std::make_pair(25, 2));
    EXPECT_EQ(positionOf(screen, ": The line crew"), std::make_pair(7, 63));
    pane.type("x");
    ASSERT_TRUE(pane.waitFor("modes-kept")) << pane.text();
    const std::string after = pane.text();
    // " OK" in the very first cell shows that the credits were cleared and the cursor sent home
    // before it was printed.
    EXPECT_EQ(positionOf(after, " OK"), std::make_pair(1, 1)) << after;
    EXPECT_NE(after.find("rc=3"), std::string::npos) << after;
    EXPECT_EQ(after.find("Hit any key..."), std::string::npos) << after;
}

TEST(TerminalConsole, ctrl_c_at_the_prompt_in_a_real_terminal_keeps_it_waiting) {
    // The simulated modem on COM2, so that the run goes on to the question on any machine.
    fwxtest::ScratchFolder folder("terminal-console");
    // The export comes before the whole shell line because inShell sets only LANG for the command
    // itself.
    fwxtest::TmuxPane pane(folder, "export FWX_COM2=sim:fast; " + inShell(folder, ""));
    if (!pane.available()) {
        GTEST_SKIP() << "no tmux";
    }
    ASSERT_TRUE(pane.waitFor("(Y/N) :")) << pane.text();
    // In a terminal's usual modes the first two keys would raise SIGINT and SIGQUIT; Enter is an
    // answer that is neither Y nor N.
    pane.press({"C-c", "C-\\", "Enter"});
    // An absence cannot be waited for, so the run gets a moment in which a wrong ending would
    // print its rc line.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(pane.text().find("rc="), std::string::npos) << pane.text();
    pane.type("n");
    ASSERT_TRUE(pane.waitFor("modes-kept")) << pane.text();
    const std::string after = pane.text();
    // The typed n is expected back on the screen as a capital N.
    EXPECT_NE(after.find("(Y/N) : N"), std::string::npos) << after;
    EXPECT_NE(after.find("rc=1"), std::string::npos) << after;
}

}  // namespace
