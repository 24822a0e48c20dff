// Successful runs with a configuration script, and runs over a noisy line.
#include <gtest/gtest.h>

#include "expected_output.h"
#include "scenario_rig.h"
#include "support/case_name.h"

namespace scenario {
namespace {

// A quiet run shows one search line per stage and the reset wait between them; the erase, transmit
// and CRC lines of a verbose run are absent.
const std::string kQuietStages = kLooking + kWaitingReset + kLooking;

// Lines end in CR LF here, while the ScriptEdge files use a bare LF; the modem is expected to
// record the same bare commands for both.
constexpr char kTwoLines[] = "ATZ\r\nAT&F\r\n";

TEST(ScriptRun, each_line_is_sent_with_cr) {
    ScenarioRig rig;
    rig.pc().writeFile("tvk.cfg", kTwoLines);
    EXPECT_EQ(rig.run({"/q"}), 0);
    EXPECT_EQ(rig.seen().commandLines, (std::vector<std::string>{"ATZ", "AT&F"}));
}

TEST(ScriptRun, the_modems_echo_and_ok_are_shown_quiet_or_not) {
    for (const char* args : {"/q", "/p"}) {
        SCOPED_TRACE(args);
        ScenarioRig rig;
        rig.pc().writeFile("tvk.cfg", kTwoLines);
        EXPECT_EQ(rig.run({args}), 0);
        // For each line the modem first echoes the command with its CR, "ATZ\r", and then answers
        // "\r\nOK\r\n", which is why two CRs stand together.
        const std::string answers = "ATZ\r\r\nOK\r\nAT&F\r\r\nOK\r\n";
        // The script's output comes between the empty line after the phases and the final report.
        // verbose() therefore gets an empty report, and kSuccess is appended after the answers.
        const std::string expected =
            std::string(args) == "/q"
                ? kQuietStages + kScriptHeading + answers + kSuccess
                : verbose(verboseStages(), "") + kScriptHeading + answers + kSuccess;
        EXPECT_EQ(rig.pc().stdoutBytes(), expected);
    }
}

struct ScriptCase {
    const char* name;
    const char* modemOptions;
    std::string file;
    std::vector<std::string> linesReceived;
    std::string shown;  // what the script part of the run shows after its heading
};

class ScriptEdge : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptEdge, plays_the_file_to_the_modem) {
    const ScriptCase& c = GetParam();
    ScenarioRig rig(c.modemOptions);
    rig.pc().writeFile("tvk.cfg", c.file);
    // Exit code 0 is expected in each case, even when the modem leaves the script unanswered: the
    // script does not change the outcome of the download.
    EXPECT_EQ(rig.run({"/q"}), 0);
    EXPECT_EQ(rig.seen().commandLines, c.linesReceived);
    EXPECT_EQ(rig.pc().stdoutBytes(), kQuietStages + kScriptHeading + c.shown + kSuccess);
}

// 2 + 97 + 1 characters; the closing Z differs from the filler, so a line cut short at the end
// would show.
const std::string kLong = "AT" + std::string(97, 'S') + "Z";  // 100 characters

// An empty file still prints the heading. A silent modem still receives both lines. In the endless
// case 14 characters of chatter (6 + 6 + 2) are shown, breaking off inside the third RING, before
// the echo of the second command follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptEdge,
    testing::Values(
        ScriptCase{"last_line_without_newline",
                   "",
                   "ATZ\nATE1",
                   {"ATZ", "ATE1"},
                   "ATZ\r\r\nOK\r\nATE1\r\r\nOK\r\n"},
        ScriptCase{"line_of_100_characters", "", kLong + "\n", {kLong}, kLong + "\r\r\nOK\r\n"},
        ScriptCase{"empty_file", "", "", {}, ""},
        ScriptCase{"modem_never_answers", "script=silent", "ATZ\nAT&F\n", {"ATZ", "AT&F"}, ""},
        ScriptCase{"modem_talks_for_three_seconds",
                   "script=endless,talkfor=3000,talkgap=200",
                   "ATZ\nAT&F\n",
                   {"ATZ", "AT&F"},
                   "ATZ\r\r\nOK\r\n" + std::string("RING\r\nRING\r\nRI") + "AT&F\r\r\nOK\r\n"}),
    fwxtest::caseName);

// Whatever bit errors hit, a run reports success only when the modem holds both payloads.
TEST(NoisyLineRun, never_reports_success_over_a_stream_the_modem_did_not_get_intact) {
    int failed = 0;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        // The loop's seed goes to the modem's options, so each run has its own error pattern and a
        // failing one can be repeated from the traced number.
        ScenarioRig rig("biterrors=2e-6,seed=" + std::to_string(seed));
        const int code = rig.run({"/q"});
        const modem::Observations& seen = rig.seen();
        if (code == 0) {
            // Comparing the whole vector requires exactly one judgement for the stage, and a good
            // one; an empty list or a bad first attempt would fail as well.
            EXPECT_EQ(seen.flashMatched[0], std::vector<bool>{true});
            EXPECT_EQ(seen.flashMatched[1], std::vector<bool>{true});
        } else {
            ++failed;
        }
    }
    EXPECT_GT(failed, 0);  // the rate is high enough that some runs are hit
}

}  // namespace
}  // namespace scenario
