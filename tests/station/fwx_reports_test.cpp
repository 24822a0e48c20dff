/*
 * Pins down the texts exchanged with an fwx process: the arguments it is started with, the
 * progress lines it prints, and the one-line reason shown when it fails. The functions are called
 * directly on literal strings, so no process or device takes part. Arguments go in; progress lines
 * and the two captured outputs come back and are reduced to a report or a message. The last checks
 * sort exit codes into line errors and others.
 */
#include "station/fwx_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using station::ProgressReport;

TEST(FwxReports, a_unit_runs_quietly_with_its_device_on_the_port_the_switches_choose) {
    EXPECT_EQ(station::unitArguments("/dev/ttyUSB0", {"/b=115200", "/c=1"}, "run.json"),
              (std::vector<std::string>{"--port", "/dev/ttyUSB0", "--progress", "--summary",
                                        "run.json", "--", "/q", "/b=115200", "/c=1"}));
    // No port or summary is passed here. The /q still leads, and /? follows the caller's switches.
    EXPECT_EQ(station::switchCheckArguments({"/b=9600"}),
              (std::vector<std::string>{"--", "/q", "/b=9600", "/?"}));
}

TEST(FwxReports, progress_lines_give_the_stage_share_bytes_and_time) {
    const auto loader = station::parseProgressLine("fwx: loader: 10%, 134 of 1343 bytes, 2.5 s");
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->stage, ProgressReport::Stage::Loader);
    EXPECT_EQ(loader->percent, 10);
    EXPECT_EQ(loader->bytes, 134u);
    EXPECT_EQ(loader->total, 1343u);
    EXPECT_DOUBLE_EQ(loader->seconds, 2.5);
    const auto code =
        station::parseProgressLine("fwx: modem code: 100%, 23144 of 23144 bytes, 31.0 s");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->stage, ProgressReport::Stage::ModemCode);
    EXPECT_EQ(code->percent, 100);
    const auto script = station::parseProgressLine("fwx: script: started, 35.1 s");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->stage, ProgressReport::Stage::Script);
    // None of these may pass for progress: the first names no stage, the second lacks the "fwx: "
    // prefix, the third stops after the share, the fourth exceeds 100%, the fifth has a stray x
    // after the time, and the last is empty.
    for (const char* other :
         {"fwx: COM2 is /dev/pts/3 (--port)", "loader: 10%, 1 of 2 bytes, 1 s", "fwx: loader: 10%",
          "fwx: loader: 200%, 1 of 2 bytes, 1.0 s", "fwx: loader: 10%, 1 of 2 bytes, 1.0 sx", ""}) {
        EXPECT_FALSE(station::parseProgressLine(other)) << other;
    }
}

TEST(FwxReports, a_failure_is_told_in_the_programs_words_or_else_fwxs) {
    EXPECT_EQ(station::failureText("  Looking for modem...\n  ERROR(13) Modem not responding\n\n",
                                   "fwx: modem code: 20%, 1 of 5 bytes, 3.0 s\n"),
              "ERROR(13) Modem not responding");
    // With no program output, fwx's own message is used without its prefix. Progress lines stand
    // before and after it, so taking simply the first or last line would fail.
    EXPECT_EQ(station::failureText("",
                                   "fwx: loader: 0%, 0 of 5 bytes, 1.0 s\n"
                                   "fwx: /dev/ttyUSB0: hung up\n"
                                   "fwx: modem code: 0%, 0 of 5 bytes, 3.0 s\n"),
              "/dev/ttyUSB0: hung up");
    EXPECT_EQ(station::failureText("no error here\n", "not fwx's\n"), "");
    EXPECT_TRUE(station::isLineError(13));
    EXPECT_TRUE(station::isLineError(24));
    EXPECT_FALSE(station::isLineError(16));
    EXPECT_FALSE(station::isLineError(28));
    EXPECT_FALSE(station::isLineError(64));
}

}  // namespace
