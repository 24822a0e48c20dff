// Text files in text mode: carriage returns dropped, Ctrl-Z ends the file, lines as fgets
// gives them, a few handles.
#include "machines/pc/text_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machines/pc/machine.h"
#include "platform/platform.h"
#include "support/pc_rig.h"

namespace {

constexpr uint16_t kLineBuffer = 80;  // a line of at most 79 characters

// Filled by readAll, which runs as the program and has no other way to hand its lines to the test.
std::vector<std::string> lines;

// Reads the file as a program would, through a fixed buffer, until a read fails. A line too long
// for the buffer gives several entries.
int readAll(int, char**) {
    const int16_t handle = textFileOpen("tvk.cfg");
    // Handle 0 is a valid one, so only a negative value means that the open failed.
    if (handle < 0) {
        return 1;
    }
    char buffer[kLineBuffer];
    while (textFileReadLine(handle, buffer, kLineBuffer)) {
        lines.emplace_back(buffer);
    }
    textFileClose(handle);
    return 0;
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The expected lines keep their newline where the file has one.
struct TextCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class TextFileLines : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextFileLines, are_read_in_text_mode) {
    // The list is shared by all cases and would still hold the lines of the one before.
    lines.clear();
    PcRig rig;
    rig.writeFile("tvk.cfg", GetParam().bytes);
    EXPECT_EQ(rig.run(readAll), 0);
    EXPECT_EQ(lines, GetParam().lines);
}

// Every carriage return is dropped, not only one before a newline. Ctrl-Z (0x1A) hides all that
// follows it, leaving "AT" as an unfinished last line. Of 100 characters, 79 fit beside the
// terminating zero, and the next read gives the other 21 with the newline.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFileLines,
    ::testing::Values(TextCase{"crlf_lines", "ATZ\r\nAT&F\r\n", {"ATZ\n", "AT&F\n"}},
                      TextCase{"lone_carriage_returns_vanish", "A\rB\r\r\n", {"AB\n"}},
                      TextCase{
                          "ctrl_z_ends_the_file", "ATZ\r\nAT\x1aZ\r\nATH\r\n", {"ATZ\n", "AT"}},
                      TextCase{"last_line_without_newline", "ATZ\r\nATH", {"ATZ\n", "ATH"}},
                      TextCase{"empty_file", "", {}},
                      TextCase{"long_line_is_cut_at_79",
                               std::string(100, 'x') + "\n",
                               {std::string(79, 'x'), std::string(21, 'x') + "\n"}},
                      TextCase{"empty_lines_stay", "\r\n\n", {"\n", "\n"}}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(TextFiles, missing_file_bad_handles_and_end_of_file_fail_without_touching_the_buffer) {
    static int16_t missing;
    static bool badHandle, atEnd;
    static std::string buffer;
    PcRig rig;
    rig.writeFile("one.txt", "x\n");
    rig.run([](int, char**) {
        missing = textFileOpen("absent.cfg");
        char text[kLineBuffer] = "unchanged";
        // No file has been opened successfully yet, so handle 3 is in range but not in use.
        badHandle = textFileReadLine(3, text, kLineBuffer);
        const int16_t handle = textFileOpen("one.txt");
        (void)textFileReadLine(handle, text, kLineBuffer);
        // The first read took the only line and overwrote the text. It is set again so that a
        // write by the failing read at the end of the file would show.
        std::strcpy(text, "unchanged");
        atEnd = textFileReadLine(handle, text, kLineBuffer);
        buffer = text;
        textFileClose(handle);
        // Closing a handle twice, or closing -1 as a failed open returns it, must do no harm.
        textFileClose(handle);
        textFileClose(-1);
        return 0;
    });
    EXPECT_EQ(missing, -1);
    EXPECT_FALSE(badHandle);
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(buffer, "unchanged");
}

// Handles are given out from 0 upwards, and the fifth open gets -1 although the file exists. The
// program closes none of them, so the count of 0 afterwards is the work of the end of the run.
TEST(TextFiles, run_out_of_handles_after_four_and_close_them_at_the_end_of_the_run) {
    static std::vector<int16_t> handles;
    PcRig rig;
    rig.writeFile("one.txt", "x\n");
    rig.run([](int, char**) {
        for (int i = 0; i < 5; ++i) {
            handles.push_back(textFileOpen("one.txt"));
        }
        return 0;
    });
    EXPECT_EQ(handles, (std::vector<int16_t>{0, 1, 2, 3, -1}));
    EXPECT_EQ(rig.machine().textFiles().openCount(), 0);
}

}  // namespace
