// Standard output's buffering rule and byte exactness, and direct console output.
#include <gtest/gtest.h>

#include <string>

#include "machines/pc/machine.h"
#include "machines/pc/screen.h"
#include "platform/platform.h"
#include "support/pc_rig.h"

namespace {

// Works only during a run and only with a captured console, as the cast is unchecked. The
// reference is to the live buffer, so the tests note its size at once instead of keeping it.
const std::string& capturedSoFar() {
    return static_cast<pc::CapturedConsole&>(pc::Machine::current().console()).stdoutBytes();
}

void writeTimes(char c, int count) {
    for (int i = 0; i < count; ++i) {
        stdoutChar(static_cast<uint8_t>(c));
    }
}

// The 512th byte fills the block and sends it out. The 100 bytes after it stay in the buffer, so
// the console still shows 512 of 612 until the run ends.
TEST(StandardOutput, redirected_goes_out_in_whole_512_byte_blocks_and_the_rest_at_the_end) {
    static size_t after511, after512, after612;
    PcRig rig;
    rig.run([](int, char**) {
        writeTimes('a', 511);
        after511 = capturedSoFar().size();
        writeTimes('b', 1);
        after512 = capturedSoFar().size();
        writeTimes('c', 100);
        after612 = capturedSoFar().size();
        return 0;
    });
    EXPECT_EQ(after511, 0u);
    EXPECT_EQ(after512, 512u);
    EXPECT_EQ(after612, 512u);
    EXPECT_EQ(rig.stdoutBytes(), std::string(511, 'a') + "b" + std::string(100, 'c'));
}

TEST(StandardOutput, console_goes_out_at_once_and_is_drawn_as_a_teletype) {
    static size_t afterFirst;
    PcRigOptions options;
    options.stdoutIsConsole = true;
    PcRig rig(options);
    rig.run([](int, char**) {
        stdoutString("AB");
        afterFirst = capturedSoFar().size();
        // The bell draws nothing, and the backspace steps back onto Y, which Z overwrites: row 1
        // becomes "ABXZ". The captured bytes keep every control character.
        stdoutLine("\x07XY\bZ");
        stdoutString("C\r");
        // The carriage return before it put the cursor back in column 1, so D replaces C on the
        // screen.
        stdoutString("D");
        return 0;
    });
    EXPECT_EQ(afterFirst, 2u);
    EXPECT_EQ(rig.stdoutBytes(), "AB\x07XY\bZ\nC\rD");
    EXPECT_EQ(rig.screenRow(1), "ABXZ");
    EXPECT_EQ(rig.screenRow(2), "D");  // a newline starts the row at column 1
}

TEST(StandardOutput, formats_as_printf_and_keeps_newlines_as_single_line_feeds) {
    PcRig rig;
    rig.run([](int, char**) {
        stdoutFormat("%02d|%2d|%3X|%ld|%s", 7, 5, 0x3F8, 322851L, "ok\n");
        // The text already ends in a newline and stdoutLine adds its own, hence the two line feeds
        // expected. No carriage return is put before either.
        stdoutLine("  ERROR(31) Unknown message encountered\n");
        return 0;
    });
    EXPECT_EQ(rig.stdoutBytes(),
              "07| 5|3F8|322851|ok\n  ERROR(31) Unknown message encountered\n\n");
}

TEST(StandardOutput, program_exit_flushes_and_gives_the_low_eight_bits) {
    static bool after;
    PcRig rig;
    rig.run([](int, char**) {
        stdoutString("bye");
        // Ends the program from within and does not return, so the flag below stays false. The
        // three buffered bytes still go out, and 300 becomes 44 as it would for a returned result.
        programExit(300);
        after = true;
        return 0;
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(rig.exitCode(), 44);
    EXPECT_EQ(rig.stdoutBytes(), "bye");
}

// Standard output is redirected here, so "buffered" is still held back while the two direct
// characters are already out. They are captured apart from standard output and move the cursor
// from column 10 to 12.
TEST(DirectConsoleOutput, bypasses_the_buffer_and_reaches_the_screen_at_the_cursor) {
    static size_t stdoutSeen;
    PcRig rig;
    rig.run([](int, char**) {
        stdoutString("buffered");
        screenSetCursor(10, 3);
        dosDirectConsoleOutput(0xDB);
        dosDirectConsoleOutput(0xDB);
        stdoutSeen = capturedSoFar().size();
        return 0;
    });
    EXPECT_EQ(stdoutSeen, 0u);
    EXPECT_EQ(rig.directConsoleBytes(), "\xDB\xDB");
    EXPECT_EQ(rig.cell(10, 3).character, 0xDB);
    EXPECT_EQ(rig.cell(11, 3).character, 0xDB);
    EXPECT_EQ(rig.machine().screen().cursorColumn(), 12);
    EXPECT_EQ(rig.stdoutBytes(), "buffered");
}

}  // namespace
