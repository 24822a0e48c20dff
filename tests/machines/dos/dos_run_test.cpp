// Whole runs of FWX.EXE under DOS in DOSBox, whose 8250 paces each character at the programmed
// rate and drives the standalone simulated modem's pty through directserial: the exit code a
// batch file sees as ERRORLEVEL and the standard output it redirected to a file, byte for
// byte the PC model's (as a DOS text file: CR LF for each newline), and what the modem
// received.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "images/images.h"
#include "machines/dos/dosbox_run.h"
#include "protocol/protocol.h"
#include "runcontrol/expected_text.h"
#include "scenarios/expected_output.h"
#include "support/case_name.h"
#include "support/changed_modem_code.h"
#include "support/modem_report_lines.h"
#include "support/scratch_folder.h"
#include "support/standalone_modem.h"

namespace {

using namespace scenario;

using hostrun::kGoBoth;
using hostrun::kLoaderOnly;
using hostrun::kNoCommand;
using hostrun::kRefused;
using hostrun::stageMatched;

const std::string kScriptHeading =
    "\nWAITING FOR MODEM TO RESET...\nNow running configuration file...\n\n";
const std::vector<std::string> kVerbose = {"/p"};

// What MACHINE.EXE found after the run is what it found before: the timer at the BIOS's rate,
// the 8259 masks, the IRQ and tick vectors, the keyboard flags and the cursor shape.
void expectMachinePutBack(const dosrun::Outcome& outcome) {
    EXPECT_NE(outcome.before.find("TIMER FF\r\n"), std::string::npos) << outcome.before;
    EXPECT_NE(outcome.before.find("VECTOR 1C "), std::string::npos) << outcome.before;
    EXPECT_EQ(outcome.after, outcome.before);
}

// Runs FWX.EXE with COM2 on a fresh standalone modem; returns the modem's report.
std::string runAgainstModem(const std::string& modemOptions, dosrun::Run run,
                            dosrun::Outcome& outcome) {
    hostrun::StandaloneModem modem(modemOptions, "dos", run.payload);
    EXPECT_FALSE(modem.pty.empty());
    run.pty = modem.pty;
    outcome = dosrun::runInDosBox(run);
    return modem.stop();
}

struct DosScenario {
    const char* name;
    const char* modemOptions;
    std::vector<std::string> args;
    int exitCode;
    std::string output;
    std::string goCommands;
    int stagesMatched;
    std::string script = "";
    // Bytes the modem receives after its XOFF, or after the in-band byte it sends once
    // `inBandAt` image bytes have come: at most this many (-1: not looked at).
    int mostAfter = -1;
    int inBandAt = 0;
    hostrun::Payload payload = hostrun::Payload::Short;
};

// On an idle machine DOSBox stops within the PC model's bounds (the transmitter stops at the
// next byte after an XOFF, and no more than the send window twice follows an in-band byte;
// it shows 1 to 3 bytes). On a busy one the modem and DOSBox wait for a core in turn, and
// what DOSBox wrote to the pty while the modem waited to answer counts as after the answer
// (187 bytes after an in-band byte with eleven DOSBoxes and their modems on two cores; in a
// whole suite at 115,200 bit/s the short loader's 1,343 bytes were all out before the
// modem's answer came). These runs therefore stream the as-built loader (6,187 bytes), and
// the bounds that hold on a busy machine are the modem's 512 bytes above its XOFF mark and,
// after an in-band byte, half of what is left of the loader: the stream stopped.
constexpr int kMostAfterXoff = 512;
const int kMostAfterInBand = (LoaderImage.length - 100) / 2;
// The program's pauses in ticks of DOSBox's timer (the PIT at 18.2 Hz): the modem's
// restart before the second handshake (23 ticks) and the pause before the script's first
// line (72), as the modem sees them. A countdown of n ticks ends between n - 1 and n ticks
// after it is set; a DOSBox that catches up lost time may run a tick fast, and one waiting
// for a core runs late.
constexpr double kTickSeconds = 65536.0 / 1193182.0;
void expectPause(const std::string& report, const std::string& name, int ticks) {
    const double seconds = hostrun::reportNumber(report, name + " pause seconds");
    EXPECT_GE(seconds, (ticks - 2) * kTickSeconds) << report;
    EXPECT_LE(seconds, (ticks + 3) * kTickSeconds) << report;
}

// What the modem receives in a handshake: the wake sequence, the sync byte, the go command.
constexpr int kHandshakeBytes = sizeof WakeSequence + 1 + 1 + sizeof LoaderCommandPair;

std::ostream& operator<<(std::ostream& os, const DosScenario& c) {
    return os << c.name;
}

class DosRun : public testing::TestWithParam<DosScenario> {};

TEST_P(DosRun, runs_as_on_the_pc_model) {
    const DosScenario& s = GetParam();
    dosrun::Run run;
    run.args = s.args;
    run.script = s.script;
    run.payload = s.payload;
    dosrun::Outcome outcome;
    const std::string report = runAgainstModem(s.modemOptions, run, outcome);
    EXPECT_FALSE(outcome.timedOut) << outcome.log;
    EXPECT_EQ(outcome.exitCode, s.exitCode) << outcome.log;
    EXPECT_EQ(dosrun::unixLines(outcome.out), s.output);
    EXPECT_NE(report.find(s.goCommands), std::string::npos) << report;
    for (int stage = 1; stage <= 2; ++stage) {
        EXPECT_EQ(stageMatched(report, stage), stage <= s.stagesMatched) << report;
    }
    if (s.mostAfter >= 0 && s.inBandAt > 0) {
        // The modem stops counting the stream at its in-band byte; what it received after
        // is all it received but the handshake's bytes and the stream's.
        const double after = hostrun::reportNumber(report, "bytes received") - kHandshakeBytes -
                             hostrun::reportNumber(report, "stage 1 stream bytes");
        EXPECT_GE(after, 0) << report;
        EXPECT_LE(after, s.mostAfter) << report;
    } else if (s.mostAfter >= 0) {
        EXPECT_GE(hostrun::reportNumber(report, "xoffs sent"), 1) << report;
        EXPECT_LE(hostrun::reportNumber(report, "most bytes after xoff"), s.mostAfter) << report;
    }
    if (s.stagesMatched == 2) {
        expectPause(report, "restart", 23);
    }
    if (!s.script.empty()) {
        expectPause(report, "script", 72);
    }
    expectMachinePutBack(outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, DosRun,
    testing::Values(
        DosScenario{"verbose_at_115200_with_a_script",
                    "",
                    {"/p", "/b=115200"},
                    0,
                    verbose(verboseStages(), "") + kScriptHeading +
                        "ATZ\r\r\nOK\r\nAT&F\r\r\nOK\r\n" + kSuccess,
                    kGoBoth,
                    2,
                    "ATZ\r\nAT&F\r\n"},
        DosScenario{"quiet_at_57600",
                    "",
                    {"/q"},
                    0,
                    kLooking + kWaitingReset + kLooking + kSuccess,
                    kGoBoth,
                    2},
        // The modem writes its flash slower than the line brings the bytes: its
        // XOFF and XON pace the stream, which goes on to the end.
        DosScenario{"paced_by_xoff_and_xon_at_115200",
                    "flashrate=6000",
                    {"/q", "/b=115200"},
                    0,
                    kLooking + kWaitingReset + kLooking + kSuccess,
                    kGoBoth,
                    2,
                    "",
                    kMostAfterXoff},
        DosScenario{"bad_platform", "platform=7", kVerbose, 16,
                    verbose(kLooking, error(16, "Modem platform not compatible with FWX")),
                    kRefused, 0},
        DosScenario{
            "in_band_25_during_the_stream", "inband=25@100", kVerbose, 25,
            verbose(kLooking + kErasing + kSendingLoader, error(25, "Modem reports bad CRC")),
            kLoaderOnly, 0, "", kMostAfterInBand, 100, hostrun::Payload::AsBuilt},
        DosScenario{
            "in_band_25_during_the_stream_at_115200",
            "inband=25@100",
            {"/p", "/b=115200"},
            25,
            verbose(kLooking + kErasing + kSendingLoader, error(25, "Modem reports bad CRC")),
            kLoaderOnly,
            0,
            "",
            kMostAfterInBand,
            100},
        DosScenario{
            "xoff_held", "xoffhold=100", kVerbose, 13,
            verbose(kLooking + kErasing + kSendingLoader, error(13, "Modem not responding")),
            kLoaderOnly, 0, "", kMostAfterXoff, 0, hostrun::Payload::AsBuilt},
        DosScenario{"silent_modem",
                    "silence",
                    {"/q"},
                    15,
                    kLooking + error(15, "Handshake failed"),
                    kNoCommand,
                    0}),
    fwxtest::caseName);

// Runs that end before the download, with no port at all: the usage text, an option error.
TEST(DosRun, usage_and_an_option_error_give_their_texts_and_exit_codes) {
    dosrun::Run usage;
    usage.args = {"/?"};
    const dosrun::Outcome shown = dosrun::runInDosBox(usage);
    EXPECT_EQ(shown.exitCode, 3) << shown.log;
    EXPECT_EQ(dosrun::unixLines(shown.out), fwxtest::kUsage + " OK\n");
    expectMachinePutBack(shown);

    // The longest command tail DOS passes, 126 characters in 42 words: every word reaches
    // the program, the usage switch last.
    dosrun::Run longest;
    longest.args = std::vector<std::string>(41, "/q");
    longest.args.push_back("/?");
    const dosrun::Outcome taken = dosrun::runInDosBox(longest);
    EXPECT_EQ(taken.exitCode, 3) << taken.log;
    EXPECT_EQ(dosrun::unixLines(taken.out), fwxtest::kUsage + " OK\n");

    dosrun::Run option;
    option.args = {"/c=9", "/b=9600"};
    const dosrun::Outcome refused = dosrun::runInDosBox(option);
    EXPECT_EQ(refused.exitCode, 9) << refused.log;
    EXPECT_EQ(dosrun::unixLines(refused.out), "  ERROR(09) Unsupported COM port\n");
}

// A byte of the modem code changed in FWX.EXE: 30, and the modem on COM2 never hears a byte.
TEST(DosRun, a_changed_modem_code_byte_ends_30_without_touching_the_uart) {
    const std::string built = hostrun::buildFolder(hostrun::Payload::AsBuilt) + "/FWX.EXE";
    std::string why;
    const std::string bytes = hostrun::withModemCodeByteChanged(built, why);
    ASSERT_FALSE(bytes.empty()) << why;
    const fwxtest::ScratchFolder dir("dos-patched");
    std::ofstream(dir.file("FWX.EXE"), std::ios::binary) << bytes;

    dosrun::Run run;
    run.args = {"/q"};
    run.exe = dir.file("FWX.EXE");
    dosrun::Outcome outcome;
    const std::string report = runAgainstModem("", run, outcome);
    EXPECT_EQ(outcome.exitCode, 30) << outcome.log;
    EXPECT_EQ(dosrun::unixLines(outcome.out), fwxtest::kCorrupt);
    EXPECT_EQ(hostrun::reportNumber(report, "bytes received"), 0) << report;
    expectMachinePutBack(outcome);
}

// FWX.EXE carries the build's test image: without SET FWX_ALLOW_TEST_IMAGE=1 it says so and
// ends 72, and the modem on COM2 never hears a byte; the usage text needs no modem and comes.
TEST(DosRun, the_test_image_is_refused_before_the_uart_unless_dos_s_environment_allows_it) {
    dosrun::Run run;
    run.args = {"/q"};
    run.allowTestImage = false;
    run.setup = {"SET FWX_ALLOW_TEST_IMAGE=yes"};
    dosrun::Outcome outcome;
    const std::string report = runAgainstModem("", run, outcome);
    EXPECT_EQ(outcome.exitCode, 72) << outcome.log;
    EXPECT_EQ(dosrun::unixLines(outcome.out),
              "FWX: this FWX.EXE carries a test image, not modem firmware: carry your firmware "
              "with fwx-pack, or build with FWX_LOADER_HEX and FWX_MODEM_CODE_HEX (SET "
              "FWX_ALLOW_TEST_IMAGE=1 allows a test modem)\n");
    EXPECT_EQ(hostrun::reportNumber(report, "bytes received"), 0) << report;
    expectMachinePutBack(outcome);

    run.args = {"/?"};
    const dosrun::Outcome usage = dosrun::runInDosBox(run);
    EXPECT_EQ(usage.exitCode, 3) << usage.log;
}

// FWX.EXE as a DOS user carries a release: fwx-pack puts the payloads into a copy of the
// built FWX.EXE, --show says what the copy carries, and the copy downloads them.
TEST(DosRun, an_fwx_exe_packed_by_fwx_pack_downloads_what_it_carries) {
    const fwxtest::ScratchFolder dir("dos-packed");
    const std::string built = hostrun::buildFolder(hostrun::Payload::AsBuilt) + "/FWX.EXE";
    const std::string payload = std::string(FWX_SOURCE_DIR) + "/tests/payload/";
    const std::string packed = dir.file("FWX.EXE");
    const std::string pack = std::string(FWX_PACK) + " --label='short release' " + payload +
                             "loader.hex " + payload + "modemcode.hex " + built + " " + packed;
    ASSERT_EQ(std::system((pack + " >/dev/null").c_str()), 0) << pack;
    const std::string shown = dir.file("shown.txt");
    ASSERT_EQ(std::system((std::string(FWX_PACK) + " --show " + packed + " >" + shown).c_str()), 0);
    std::ifstream shownFile(shown);
    const std::string said((std::istreambuf_iterator<char>(shownFile)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("short release"), std::string::npos) << said;

    dosrun::Run run;
    run.args = {"/q", "/b=115200"};
    run.exe = packed;
    dosrun::Outcome outcome;
    const std::string report = runAgainstModem("", run, outcome);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(dosrun::unixLines(outcome.out), kLooking + kWaitingReset + kLooking + kSuccess);
    EXPECT_TRUE(stageMatched(report, 1) && stageMatched(report, 2)) << report;
}

}  // namespace

namespace {

const std::string kDefaults = fwxtest::settings(" 2", " 3", "2F8", "57600");

// Keys typed before FWX starts (KEYS.EXE puts them in the BIOS's buffer) are its first keys:
// N at the question ends 1 without a byte on the line; a key that is no answer changes
// nothing, and Y then starts the download. (A Ctrl-C there would empty the buffer, as the
// program's break hook does, and with it the keys after it: headless DOSBox has no keyboard
// to type them on later.)
TEST(DosKeys, n_at_the_question_ends_1_and_y_after_another_key_starts_the_download) {
    dosrun::Run no;
    no.setup = {"KEYS.EXE n"};
    dosrun::Outcome answered;
    const std::string untouched = runAgainstModem("", no, answered);
    EXPECT_EQ(answered.exitCode, 1) << answered.log;
    EXPECT_EQ(dosrun::unixLines(answered.out), fwxtest::answeredNo(kDefaults));
    EXPECT_EQ(hostrun::reportNumber(untouched, "bytes received"), 0) << untouched;
    expectMachinePutBack(answered);

    dosrun::Run yes;
    yes.setup = {"KEYS.EXE xy"};
    dosrun::Outcome started;
    const std::string report = runAgainstModem("platform=7", yes, started);
    EXPECT_EQ(started.exitCode, 16) << started.log;
    EXPECT_EQ(dosrun::unixLines(started.out),
              fwxtest::kBannerAndValidation + kDefaults + "\n" + kLooking + "\n" +
                  error(16, "Modem platform not compatible with FWX"));
    EXPECT_NE(report.find(kRefused), std::string::npos) << report;
    expectMachinePutBack(started);
}

// With less conventional memory free than the program, its data and its page tables need
// (LOADFIX takes 120 KiB of DOSBox's 640), FWX.EXE says so and ends 67 before it starts.
TEST(DosRun, too_little_conventional_memory_is_said_and_ends_67) {
    dosrun::Run run;
    run.args = {"/?"};
    run.setup = {"LOADFIX -120"};
    const dosrun::Outcome outcome = dosrun::runInDosBox(run);
    EXPECT_EQ(outcome.exitCode, 67) << outcome.log;
    const std::string text = dosrun::unixLines(outcome.out);
    EXPECT_EQ(text.rfind("FWX needs ", 0), 0u) << text;
    EXPECT_NE(text.find(" KiB of conventional memory; "), std::string::npos) << text;
    EXPECT_NE(text.find(" KiB are free.\n"), std::string::npos) << text;
    expectMachinePutBack(outcome);
}

}  // namespace

namespace {

// An FWX.EXE whose 32-bit image does not begin with its header (a file cut short or written
// over) ends 68 with a line that says so, before anything is changed. The header's mark
// stands in the file twice: in the start's check of it, then at the image.
TEST(DosRun, a_missing_program_image_is_said_and_ends_68) {
    const std::string built = hostrun::buildFolder(hostrun::Payload::Short) + "/FWX.EXE";
    std::string bytes = hostrun::readFile(built);
    const std::string mark = "FWXI";
    const size_t check = bytes.find(mark);
    ASSERT_NE(check, std::string::npos) << built;
    const size_t image = bytes.find(mark, check + 1);
    ASSERT_NE(image, std::string::npos) << built;
    bytes[image] = 'X';
    const fwxtest::ScratchFolder dir("dos-no-image");
    std::ofstream(dir.file("FWX.EXE"), std::ios::binary) << bytes;

    dosrun::Run run;
    run.args = {"/q"};
    run.exe = dir.file("FWX.EXE");
    const dosrun::Outcome outcome = dosrun::runInDosBox(run);
    EXPECT_EQ(outcome.exitCode, 68) << outcome.log;
    EXPECT_EQ(dosrun::unixLines(outcome.out),
              "FWX.EXE is damaged: its program image is missing.\n");
    expectMachinePutBack(outcome);
}

}  // namespace

namespace {

// Standard output to the console is drawn on the text screen, and DOS goes on after the
// program where its output ended: the BIOS's cursor is on the row after its last line.
TEST(DosRun, standard_output_to_the_console_is_on_the_screen_and_dos_goes_on_below_it) {
    dosrun::Run run;
    run.args = {"/c=9"};
    run.redirect = false;
    const dosrun::Outcome outcome = dosrun::runInDosBox(run);
    EXPECT_EQ(outcome.exitCode, 9) << outcome.log;
    std::vector<std::string> rows;
    std::istringstream screen(outcome.screen);
    for (std::string row; std::getline(screen, row);) {
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 26u) << outcome.screen;  // the 25 rows, then the cursor
    const auto line = std::find(rows.begin(), rows.end(), "  ERROR(09) Unsupported COM port\r");
    ASSERT_NE(line, rows.end()) << outcome.screen;
    char cursor[16];
    std::snprintf(cursor, sizeof cursor, "CURSOR 00 %02X\r",
                  static_cast<unsigned>(line - rows.begin() + 1));
    EXPECT_EQ(rows.back(), cursor) << outcome.screen;
}

}  // namespace
