/*
 * Plays configuration scripts through runConfigScript and checks which lines reach the modem, what
 * appears on the screen and how long the program waits. A test writes the script, or something
 * that is not a regular file, into the rig's folder, sets up the peer's behaviour and then runs
 * playScript. The peer may echo and answer, stay silent, talk without end or hold the PC with
 * XOFF. These cases cover the program's separate limits on the first delay, an answer, the whole
 * script and the number of lines.
 */
#include "download/script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "download/download.h"
#include "download_rig.h"
#include "protocol/protocol.h"
#include "seriallink/link.h"
#include "support/case_name.h"

namespace download_test {
namespace {

// Shown as soon as a script file is accepted, even an empty one, so its absence means that the
// file was treated as missing.
constexpr char kHeader[] = "\nWAITING FOR MODEM TO RESET...\nNow running configuration file...\n\n";

// A modem with echo: every line it gets back comes back followed by CR LF "OK" CR LF.
std::string answerTo(const std::string& line) {
    // The line already ends in CR, so for "ATZ\r" the modem returns "ATZ\r\r\nOK\r\n".
    return line + "\r\nOK\r\n";
}

void actAsModemWithEcho(DownloadRig& rig) {
    // The buffer is shared because the handler goes on using it after this function has returned.
    auto line = std::make_shared<std::string>();
    rig.peer().onArrival([&rig, line](const pc::ScriptedPeer::Arrival& arrival) {
        line->push_back(static_cast<char>(arrival.data));
        if (arrival.data == '\r') {
            const std::string answer = answerTo(*line);
            rig.peer().send(std::vector<uint8_t>(answer.begin(), answer.end()));
            line->clear();
        }
    });
}

// The configuration script as the run driver calls it: flow control from the modem is on.
int16_t playScript() {
    // Set inside the piece, since rig.run resets the program before calling it.
    honourPeerFlowControl.store(1);
    runConfigScript();
    return 0;
}

std::string sentText(const DownloadRig& rig) {
    const std::vector<uint8_t> bytes = rig.bytesFromPc();
    return {bytes.begin(), bytes.end()};
}

// A missing file and an empty one are different cases: both send nothing, but the empty one still
// shows the header.
struct ScriptCase {
    const char* name;
    std::optional<std::string> file;  // none: no script file
    std::vector<std::string> lines;   // what the modem must get, each ending in CR
};

class ScriptLines : public testing::TestWithParam<ScriptCase> {};

// Plays the case's file to a modem with echo.
void playCase(DownloadRig& rig, const ScriptCase& c) {
    // Without a value no file is created; an empty string does create one.
    if (c.file) {
        rig.writeScript(*c.file);
    }
    actAsModemWithEcho(rig);
    rig.run(playScript);
}

TEST_P(ScriptLines, sends_each_line_then_one_cr) {
    const ScriptCase& c = GetParam();
    DownloadRig rig(kOperatorDivisor, false);
    playCase(rig, c);
    std::string sent;
    for (const std::string& line : c.lines) {
        sent += line;
    }
    EXPECT_EQ(sentText(rig), sent);
}

TEST_P(ScriptLines, shows_the_answer_to_each_line) {
    const ScriptCase& c = GetParam();
    DownloadRig rig(kOperatorDivisor, false);
    playCase(rig, c);
    // The expected screen is the header followed by the modem's echo and OK for the lines in
    // order. The program adds no text of its own.
    std::string shown = c.file ? kHeader : "";
    for (const std::string& line : c.lines) {
        shown += answerTo(line);
    }
    EXPECT_EQ(rig.stdoutBytes(), shown);
}

// "AT" followed by 98 digits that repeat 0 to 9, so a lost or doubled piece would show up in the
// comparison.
const std::string kLong100 = [] {
    std::string line = "AT";
    for (int i = 0; line.size() < 100; ++i) {
        line.push_back(static_cast<char>('0' + i % 10));
    }
    return line;
}();
// One length is well above and the other exactly at 79 characters. Both must go out whole with a
// single CR, with no empty line sent after them.
const std::string kExactly79(79, 'S');

// The row with the NUL passes its length of 8 explicitly, because a string built from the literal
// alone would stop at the first character. The line counts as empty: its CR is sent and "AB" is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Files, ScriptLines,
    testing::Values(
        ScriptCase{"no_file", std::nullopt, {}}, ScriptCase{"empty_file", "", {}},
        ScriptCase{"cr_lf_line", "ATZ\r\n", {"ATZ\r"}},
        ScriptCase{"two_lines", "ATZ\nATE1\n", {"ATZ\r", "ATE1\r"}},
        ScriptCase{"last_line_without_newline", "ATZ\nATI4", {"ATZ\r", "ATI4\r"}},
        ScriptCase{"line_of_100_characters", kLong100 + "\nATZ\n", {kLong100 + "\r", "ATZ\r"}},
        ScriptCase{"line_of_79_characters", kExactly79 + "\nATZ\n", {kExactly79 + "\r", "ATZ\r"}},
        ScriptCase{"line_of_79_characters_at_the_end", kExactly79, {kExactly79 + "\r"}},
        ScriptCase{"empty_line", "\nATZ\n", {"\r", "ATZ\r"}},
        ScriptCase{"line_beginning_with_nul", std::string("\0AB\nATZ\n", 8), {"\r", "ATZ\r"}}),
    fwxtest::caseName);

TEST(ConfigScript, an_empty_file_still_waits_72_ticks_for_the_modem) {
    DownloadRig rig(kOperatorDivisor, false);
    rig.writeScript("");
    rig.run(playScript);
    // Nothing is sent, so the 72 ticks, about four seconds, are the whole running time.
    EXPECT_EQ(rig.ticksSinceStart(rig.endedAt()), kScriptFirstLineDelayTicks);
}

TEST(ConfigScript, a_modem_that_never_answers_gets_each_line_after_a_9_tick_pause) {
    DownloadRig rig(kOperatorDivisor, false);
    rig.writeScript("ATZ\nATE1\nATI\n");
    rig.run(playScript);

    EXPECT_EQ(sentText(rig), "ATZ\rATE1\rATI\r");
    EXPECT_EQ(rig.stdoutBytes(), kHeader);
    const std::vector<SentByte> sent = rig.fromPc();
    // In "ATZ\rATE1\rATI\r" the first two CRs are at 3 and 8. The last CR has no following byte to
    // measure to.
    for (const size_t cr : {size_t{3}, size_t{8}}) {
        const int64_t pause = tickAtOrBefore(sent[cr + 1].at) - tickAtOrBefore(sent[cr].at);
        EXPECT_GE(pause, kAnswerFirstByteTicks - 1);
        EXPECT_LE(pause, kAnswerFirstByteTicks);
    }
}

TEST(ConfigScript,
     a_modem_that_never_stops_talking_is_shown_until_the_answer_limit_then_the_script_ends) {
    DownloadRig rig(kOperatorDivisor, false);
    rig.writeScript("ATZ\nATI\n");
    // Sends an x and arms itself again, so once started the chatter goes on at 200 ms intervals.
    pc::EventTimer chatter(rig.machine(), [&] {
        rig.peer().send({'x'});
        chatter.arm(rig.now() + 200 * kMillisecond);
    });
    rig.peer().onArrival([&](const pc::ScriptedPeer::Arrival& arrival) {
        // The check keeps a further CR from restarting chatter that is already running.
        if (arrival.data == '\r' && !chatter.armed()) {
            chatter.arm(rig.now());
        }
    });
    rig.run(playScript);

    // The second line is not sent: reaching the answer limit ends the whole script, not just the
    // wait for one answer.
    EXPECT_EQ(sentText(rig), "ATZ\r");
    const int64_t echoed = tickAtOrBefore(rig.endedAt()) - tickAtOrBefore(rig.fromPc().back().at);
    EXPECT_GE(echoed, kAnswerLimitTicks - 1);
    // The slack of 4 ticks is a little more than the 200 ms between two characters, which is about
    // 3.6 ticks.
    EXPECT_LE(echoed, kAnswerLimitTicks + 4);
    const std::string shown = rig.stdoutBytes().substr(std::string(kHeader).size());
    // Compared with as many x characters as were shown, so any other output after the header fails
    // the test.
    EXPECT_EQ(shown, std::string(shown.size(), 'x'));
    EXPECT_GT(shown.size(), 500u);
}

TEST(ConfigScript, a_modem_holding_xoff_uses_up_the_budget_and_nothing_more_is_sent) {
    DownloadRig rig(kOperatorDivisor, false);
    rig.writeScript("AT&F&C1&D2S0=0S7=60S10=20E0V1Q0X4\nATZ\n");
    // At 10 ms the XOFF arrives long before the delay ahead of the first line is over, so not even
    // one character gets out.
    rig.peer().sendAt(10 * kMillisecond, {kXoff}, pc::lineSetting8N1(kOperatorDivisor));
    rig.run(playScript);

    EXPECT_EQ(sentText(rig), "");
    EXPECT_EQ(rig.stdoutBytes(), kHeader);
    // The time spent held by XOFF counts against the script's budget, which ends the run.
    EXPECT_EQ(rig.ticksSinceStart(rig.endedAt()), kScriptBudgetTicks);
}

// Puts something other than a regular file where the script is looked up.
using NotAFile = void (*)(const std::string& path);

struct NotAFileCase {
    const char* name;
    NotAFile make;
};

// GoogleTest uses this to print the parameter by name.
std::ostream& operator<<(std::ostream& os, const NotAFileCase& c) {
    return os << c.name;
}

class ScriptNotAFile : public testing::TestWithParam<NotAFileCase> {};

// A FIFO without a writer would hold the open for ever, and a device such as /dev/zero would
// never end: neither is a script.
TEST_P(ScriptNotAFile, is_as_no_file_nothing_announced_nothing_sent) {
    DownloadRig rig(kOperatorDivisor, false);
    // The same file name as writeScript uses, so the program finds this object in the script's
    // place.
    GetParam().make(rig.folder() + "/tvk.cfg");
    rig.run(playScript);
    EXPECT_EQ(rig.stdoutBytes(), "");
    EXPECT_EQ(sentText(rig), "");
    // Not one tick passes, whereas an empty regular file costs the full first delay.
    EXPECT_EQ(rig.ticksSinceStart(rig.endedAt()), 0);
}

// Opening follows symbolic links, so one link leads to an endless device and the other to a name
// that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ScriptNotAFile,
    testing::Values(
        NotAFileCase{"directory",
                     [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }},
        NotAFileCase{"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        NotAFileCase{"link_to_dev_zero",
                     [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }},
        NotAFileCase{
            "dangling_link",
            [](const std::string& p) { ASSERT_EQ(::symlink("absent.cfg", p.c_str()), 0); }}),
    caseName);

TEST(ConfigScript, longer_than_the_line_limit_ends_with_one_line_after_the_last_line_it_plays) {
    DownloadRig rig(kOperatorDivisor, false);
    std::string file;
    // The loop runs once more than the limit: kScriptLineLimit lines of "A", then "LAST" as the
    // first line beyond it.
    for (uint32_t i = 0; i <= kScriptLineLimit; ++i) {
        file += i == kScriptLineLimit ? "LAST\n" : "A\n";
    }
    rig.writeScript(file);
    rig.run(playScript);

    const std::string sent = sentText(rig);
    // Each line played is two bytes, A and CR, so the size proves that exactly the permitted
    // number went out.
    EXPECT_EQ(sent.size(), 2 * size_t{kScriptLineLimit});
    EXPECT_EQ(sent.find_first_not_of("A\r"), std::string::npos);
    // The peer sends nothing back in this test, so the screen holds just the header and the
    // closing message.
    EXPECT_EQ(rig.stdoutBytes(), kHeader + std::string(kScriptTooLongMessage) + "\n");
}

}  // namespace
}  // namespace download_test
