// Whole runs of the program on the PC model that end before the download: the argument scan,
// validation, the confirmation and the screens.
#include "runcontrol/rundriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_text.h"
#include "machines/pc/dos.h"
#include "machines/pc/screen.h"
#include "support/case_name.h"
#include "support/pc_rig.h"

namespace {

using fwxtest::answeredNo;
using fwxtest::kUsage;
using fwxtest::settings;

// One whole run: command line and keys in, exit code and two separate output streams out. The echo
// of the answer goes to the console directly and not through standard output, so it is expected in
// direct and is missing from out.
struct RunCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string keys;  // typed on demand, one by one, when the program waits for a key
    std::string out;
    // For an argument error this is the number in the message, 9 for ERROR(09); a refused
    // confirmation gives 1, and help gives 3.
    int exitCode;
    // Left empty by the rows that never reach an accepted answer, which also checks that those
    // runs echo nothing.
    std::string direct = "";
};

// Names the case in GoogleTest's failure output, in place of a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const RunCase& c) {
    return out << c.name;
}

class Run : public testing::TestWithParam<RunCase> {};

// Builds a new PC for the row, queues its keys and compares both streams byte for byte, so an
// extra blank line or a stray echo fails the case just as a wrong exit code does.
TEST_P(Run, ends_as_the_case_says) {
    const RunCase& c = GetParam();
    PcRig rig;
    rig.console().pressOnDemand(c.keys);
    EXPECT_EQ(rig.run(fwxMain, c.arguments), c.exitCode);
    EXPECT_EQ(rig.stdoutBytes(), c.out);
    EXPECT_EQ(rig.directConsoleBytes(), c.direct);
}

// The values carry the program's own padding: a one-digit port or IRQ has a space before it, and
// the base address fills three places, so 0x80 is expected as " 80" in the table below.
const std::string kDefaults = settings(" 2", " 3", "2F8", "57600");

// Only Y and N count as answers, in either case, and the echo is upper case: of the keys "x\r 7n"
// the first four leave no trace and the last one shows as N. In com3_irq2_is_custom, /c=3 first
// sets base 0x3E8 and IRQ 4, then /i=2 replaces the IRQ and turns the port into CUSTOM while the
// base stays.
INSTANTIATE_TEST_SUITE_P(
    BeforeTheDownload, Run,
    testing::Values(
        RunCase{"help", {"/?"}, "", kUsage + " OK\n", 3},
        RunCase{"help_ignores_what_follows_the_letter", {"/?xyz"}, "", kUsage + " OK\n", 3},
        RunCase{"bad_com_port_stops_the_scan",
                {"/c=9", "/b=9600"},
                "",
                "  ERROR(09) Unsupported COM port\n",
                9},
        RunCase{"errors_are_reported_in_quiet_mode_too",
                {"/q", "/x"},
                "",
                "  ERROR(04) Unknown parameter in command line\n",
                4},
        RunCase{"default_answered_n", {}, "N", answeredNo(kDefaults), 1, "N"},
        RunCase{"lower_case_n_echoes_upper_case", {}, "n", answeredNo(kDefaults), 1, "N"},
        RunCase{"other_keys_are_ignored_silently", {}, "x\r 7n", answeredNo(kDefaults), 1, "N"},
        RunCase{"com3_irq2_is_custom",
                {"/c=3", "/i=2"},
                "N",
                answeredNo(settings(" CUSTOM", " 2", "3E8", "57600")),
                1,
                "N"},
        RunCase{"base_below_0x100_in_a_three_wide_field",
                {"/a=80"},
                "N",
                answeredNo(settings(" CUSTOM", " 3", " 80", "57600")),
                1,
                "N"},
        RunCase{"base_of_four_digits",
                {"/a=1000"},
                "N",
                answeredNo(settings(" CUSTOM", " 3", "1000", "57600")),
                1,
                "N"},
        RunCase{"rate_115200_prints_whole",
                {"/b=115200"},
                "N",
                answeredNo(settings(" 2", " 3", "2F8", "115200")),
                1,
                "N"},
        RunCase{"rate_9600",
                {"/c=1", "/b=9600"},
                "N",
                answeredNo(settings(" 1", " 4", "3F8", "9600")),
                1,
                "N"},
        RunCase{"credits_mismatch_is_ok_without_a_screen", {"/tv"}, "", " OK\n", 3}),
    fwxtest::caseName);

// Every argument error, each reported once, with nothing before it.
INSTANTIATE_TEST_SUITE_P(
    ArgumentErrors, Run,
    testing::Values(
        RunCase{"no_slash", {"c=1"}, "", "  ERROR(04) Unknown parameter in command line\n", 4},
        RunCase{"lone_slash", {"/"}, "", "  ERROR(04) Unknown parameter in command line\n", 4},
        RunCase{"base_with_0x", {"/a=0x3e8"}, "", "  ERROR(05) Non Hexidecimal number\n", 5},
        RunCase{"base_without_equals", {"/a"}, "", "  ERROR(06) Syntax error in /A\n", 6},
        RunCase{"rate_unknown", {"/b=1"}, "", "  ERROR(07) Unsupported bit rate\n", 7},
        RunCase{"rate_without_equals", {"/b"}, "", "  ERROR(08) Syntax error in /B\n", 8},
        RunCase{"com_unknown", {"/c=0"}, "", "  ERROR(09) Unsupported COM port\n", 9},
        RunCase{"com_without_equals", {"/c"}, "", "  ERROR(10) Syntax error in /C\n", 10},
        RunCase{"irq_unknown", {"/i=6"}, "", "  ERROR(11) Unsupported IRQ number\n", 11},
        RunCase{"irq_without_equals", {"/i2"}, "", "  ERROR(12) Syntax error in /I\n", 12},
        RunCase{"error_after_accepted_switches",
                {"/q", "/p", "/b=19200", "/i=9"},
                "",
                "  ERROR(11) Unsupported IRQ number\n",
                11}),
    fwxtest::caseName);

// With nothing wired to the port the UART is missing, and the handshake fails.
const std::string kNoModem = "  Looking for modem...\n";
// A verbose run prints an empty line before this error and a quiet one does not, so the expected
// texts below add that newline themselves.
const std::string kHandshakeFailed = "  ERROR(15) Handshake failed\n";

// Three ways to the same failed handshake. /q prints neither banner nor question, /p prints the
// banner but leaves out the settings block along with the question, and the last row answers it.
// There "?" is ignored and "y" is echoed as Y, and the newline after the settings block is the one
// printed after the answer.
INSTANTIATE_TEST_SUITE_P(
    NothingWired, Run,
    testing::Values(RunCase{"quiet_starts_at_once", {"/q"}, "", kNoModem + kHandshakeFailed, 15},
                    RunCase{"no_prompt_shows_the_banner_but_does_not_ask",
                            {"/p"},
                            "",
                            fwxtest::kBannerAndValidation + kNoModem + "\n" + kHandshakeFailed,
                            15},
                    RunCase{"answered_yes",
                            {"/c=1"},
                            "?y",
                            fwxtest::kBannerAndValidation + settings(" 1", " 4", "3F8", "57600") +
                                "\n" + kNoModem + "\n" + kHandshakeFailed,
                            15,
                            "Y"}),
    fwxtest::caseName);

// Reads the vectors and the interrupt mask before the run and compares them afterwards. Vector
// 0x1C is the BIOS timer tick hook, 0x09 the keyboard, and 0x0B belongs to IRQ 3 (8 + 3), the line
// of the default COM2 settings. /p lets the run reach the download without a key.
TEST(RunDriver, a_failed_download_puts_back_what_the_run_installed) {
    PcRig rig;
    const InterruptHandler timerHook = rig.vector(0x1C);
    const InterruptHandler keyboard = rig.vector(0x09);
    const InterruptHandler com2 = rig.vector(0x0B);
    const uint8_t mask = rig.imr();
    // Started as false, so that the true expected at the end must have been set during the run.
    rig.machine().dos().setBreakFlag(false);
    // Exit code 15 shows that the run got as far as the handshake; had it ended in the argument
    // scan, the comparisons below would say nothing about the download.
    EXPECT_EQ(rig.run(fwxMain, {"/p"}), 15);
    EXPECT_EQ(rig.vector(0x1C), timerHook);
    EXPECT_EQ(rig.vector(0x09), keyboard);
    EXPECT_EQ(rig.vector(0x0B), com2);
    EXPECT_EQ(rig.imr(), mask);
    EXPECT_TRUE(rig.machine().dos().breakFlag());
    EXPECT_TRUE(rig.machine().screen().cursorVisible());
}

// Neither key may end the program or count as an answer. The exit code 1 and the echoed N come
// from the "n" that follows, and standard output must equal that of a plain refused run, so the
// two breaks may not print anything either.
TEST(RunDriver, ctrl_c_at_the_prompt_only_empties_the_keyboard_buffer) {
    PcRig rig;
    rig.console().pressOnDemand(pc::Keystroke::ctrlC());
    rig.console().pressOnDemand(pc::Keystroke::ctrlBreak());
    rig.console().pressOnDemand("n");
    EXPECT_EQ(rig.run(fwxMain), 1);
    EXPECT_EQ(rig.stdoutBytes(), answeredNo(kDefaults));
    EXPECT_EQ(rig.directConsoleBytes(), "N");
    EXPECT_EQ(rig.console().keysMissing(), 0u);
}

TEST(RunDriver, ctrl_c_throws_away_the_keys_typed_ahead_of_the_prompt) {
    PcRig rig;
    // Ctrl-C, then a Y typed before the question is shown: the hook empties the buffer, so
    // the Y never answers it and the question waits for the next key.
    rig.console().pressAt(0, pc::Keystroke::ctrlC());
    // One microsecond after the Ctrl-C, so the two keys arrive in that order. If the Y survived,
    // it would be echoed and the run would go on to the handshake and end with 15 instead of 1.
    rig.console().pressAt(pc::kPicosPerMicro, pc::Keystroke::ofChar('y'));
    rig.console().pressOnDemand("n");
    EXPECT_EQ(rig.run(fwxMain), 1);
    EXPECT_EQ(rig.stdoutBytes(), answeredNo(kDefaults));
    EXPECT_EQ(rig.directConsoleBytes(), "N");
    EXPECT_EQ(rig.console().keysMissing(), 0u);
}

// Compares the same vectors and mask as the failed download above, but for a run that stops at the
// question, to check the state such a run leaves behind.
TEST(RunDriver, a_refused_run_leaves_the_link_hardware_alone) {
    PcRig rig;
    rig.console().pressOnDemand("N");
    const InterruptHandler timerHook = rig.vector(0x1C);
    const InterruptHandler keyboard = rig.vector(0x09);
    const InterruptHandler com2 = rig.vector(0x0B);
    const uint8_t mask = rig.imr();
    EXPECT_EQ(rig.run(fwxMain), 1);
    EXPECT_EQ(rig.vector(0x1C), timerHook);
    EXPECT_EQ(rig.vector(0x09), keyboard);
    EXPECT_EQ(rig.vector(0x0B), com2);
    EXPECT_EQ(rig.imr(), mask);
}

// The settings are globals of the process and not part of the simulated PC, so a new rig does not
// reset them; the program has to do so itself. If it did not, the second run would show COM 1 and
// 9600 bit/s, or skip the question because of the earlier /p.
TEST(RunDriver, every_run_starts_from_the_load_time_settings) {
    PcRig first;
    first.console().pressOnDemand("N");
    first.run(fwxMain, {"/c=1", "/b=9600", "/p"});
    PcRig second;
    second.console().pressOnDemand("N");
    second.run(fwxMain);
    EXPECT_EQ(second.stdoutBytes(), answeredNo(kDefaults));
}

// The screen as the credits screen left it while it waited for its key.
class SnapshotConsole : public pc::CapturedConsole {
  public:
    explicit SnapshotConsole(bool stdoutIsConsole) : pc::CapturedConsole(stdoutIsConsole) {}
    // Copies the screen at the moment the program starts to wait, because the program wipes the
    // credits once it has its key. Rows and columns count from 1 on the screen and from 0 in the
    // arrays, and cell() takes the column first while the array takes the row first.
    void waitForKey(pc::Machine& machine) override {
        // Only the first wait is kept; a later one would overwrite the picture.
        if (!taken) {
            for (uint8_t row = 1; row <= pc::Screen::kRows; ++row) {
                rows[row - 1] = machine.screen().rowText(row);
                for (uint8_t column = 1; column <= pc::Screen::kColumns; ++column) {
                    cells[row - 1][column - 1] = machine.screen().cell(column, row);
                }
            }
            taken = true;
        }
        // The base class still has to deal with the key, or the program would not get the one it
        // is waiting for. It comes after the copy, so the picture is from before the key.
        pc::CapturedConsole::waitForKey(machine);
    }
    bool taken = false;
    std::string rows[pc::Screen::kRows];
    pc::ScreenCell cells[pc::Screen::kRows][pc::Screen::kColumns];
};

// The machine owns the console, so the plain pointer is valid only as long as this struct keeps
// the machine alive.
struct ScreenRun {
    std::unique_ptr<pc::Machine> machine;
    SnapshotConsole* console;
    int exitCode;
};

ScreenRun runWithSnapshot(const std::vector<std::string>& arguments, bool stdoutIsConsole) {
    auto snapshot = std::make_unique<SnapshotConsole>(stdoutIsConsole);
    // Taken before the move below, which leaves the unique_ptr empty. The console object itself
    // stays where it is on the heap, also when the finished ScreenRun is returned.
    SnapshotConsole* console = snapshot.get();
    auto machine = std::make_unique<pc::Machine>(pc::MachineConfig{}, std::move(snapshot));
    console->pressOnDemand("q");
    std::vector<std::string> args = arguments;
    // The program's name goes first, as in argv; the switches follow from index 1.
    args.insert(args.begin(), "fwx");
    const int exitCode = machine->run(fwxMain, args);
    return ScreenRun{std::move(machine), console, exitCode};
}

// A text and the place of its first character, with column and row counted from 1.
struct CreditsText {
    uint8_t column;
    uint8_t row;
    uint8_t attribute;
    std::string text;
};

// With standard output not on the console, the report is captured as bytes and the credits are
// found only in the snapshot. The test checks the fixed texts cell by cell, then the layout of the
// credit lines, and last that the other rows are empty.
TEST(CreditsScreen, draws_each_text_at_its_position_and_attribute_then_waits_for_a_key) {
    ScreenRun run = runWithSnapshot({"/tvk"}, false);
    // Without a wait there is no snapshot, and the comparisons below would run on arrays that were
    // never filled.
    ASSERT_TRUE(run.console->taken);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.console->stdoutBytes(), " OK\n");

    // In a text-mode attribute the low four bits are the foreground and bits 4 to 6 the
    // background: 0x5B is light cyan on magenta, 0x4F white on red, 0x0F white on black.
    const CreditsText fixed[] = {
        {20, 1, 0x5B, "Tavrik Modem Software Downloader"},
        {33, 2, 0x4F, " Version 1.00 "},
        {8, 4, 0x0F, "Copyright (C) fwx developers"},
        {2, 25, 0x0F, "Hit any key..."},
    };
    for (const CreditsText& item : fixed) {
        for (size_t i = 0; i < item.text.size(); ++i) {
            // The first character of the version text, at column 33 of row 2, is cells[1][32].
            const pc::ScreenCell& cell = run.console->cells[item.row - 1][item.column - 1 + i];
            EXPECT_EQ(cell.character, static_cast<uint8_t>(item.text[i]))
                << "row " << int(item.row) << " column " << item.column + i;
            EXPECT_EQ(cell.attribute, item.attribute)
                << "row " << int(item.row) << " column " << item.column + i;
        }
    }
    // The three credit lines: role, colon in column 63, name, each in its own colour.
    const uint8_t creditRows[] = {7, 9, 11};
    const uint8_t creditAttributes[] = {0x0E, 0x02, 0x0C};
    for (size_t i = 0; i < 3; ++i) {
        const uint8_t row = creditRows[i];
        const std::string& text = run.console->rows[row - 1];
        // Stops the test on a short row, since substr(62, 2) throws when the text has fewer than
        // 62 characters.
        ASSERT_GE(text.size(), 65u) << "row " << int(row);
        // Index 7 is column 8, where the role starts; in the same way index 62 is column 63 and
        // the name begins at index 64, column 65.
        EXPECT_EQ(text.find_first_not_of(' '), 7u) << "row " << int(row);
        EXPECT_EQ(text.substr(62, 2), ": ") << "row " << int(row);
        EXPECT_NE(text[64], ' ') << "a name follows the colon on row " << int(row);
        EXPECT_EQ(run.console->cells[row - 1][7].attribute, creditAttributes[i]);
        EXPECT_EQ(run.console->cells[row - 1][62].attribute, creditAttributes[i]);
    }
    // Nothing else on the screen, on a black background.
    const uint8_t usedRows[] = {1, 2, 4, 7, 9, 11, 25};
    for (uint8_t row = 1; row <= pc::Screen::kRows; ++row) {
        bool used = false;
        for (uint8_t r : usedRows) {
            used = used || r == row;
        }
        if (!used) {
            EXPECT_EQ(run.console->rows[row - 1], "") << "row " << int(row);
        }
        // The mask keeps the background bits only, so the foreground colour may be anything.
        // Column 1 lies outside the expected texts, which makes it a sample of the background on
        // used rows too.
        EXPECT_EQ(run.console->cells[row - 1][0].attribute & 0x70, 0) << "row " << int(row);
    }
}

// Here standard output is the console, so the report lands on the simulated screen. Finding " OK"
// in row 1 with the rest empty shows that the credits were cleared and the cursor went back to the
// top. The state is read from the machine after the run and not from the snapshot.
TEST(CreditsScreen, leaves_a_clean_text_screen_for_the_report) {
    ScreenRun run = runWithSnapshot({"/TVKX"}, true);
    ASSERT_TRUE(run.console->taken);
    EXPECT_EQ(run.exitCode, 3);
    const pc::Screen& screen = run.machine->screen();
    EXPECT_EQ(screen.attribute(), 0x07);
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_EQ(screen.rowText(1), " OK");
    // Column 2 holds the O, as the report starts with a space; its attribute shows that the text
    // was written in light grey on black and not in a credits colour.
    EXPECT_EQ(screen.cell(2, 1).attribute, 0x07);
    for (uint8_t row = 2; row <= pc::Screen::kRows; ++row) {
        EXPECT_EQ(screen.rowText(row), "") << "row " << int(row);
    }
    EXPECT_EQ(run.console->keysMissing(), 0u);
}

// Ctrl-C comes first and an ordinary key second. The run must still end with the normal report and
// exit code 3, and no key may be left wanting.
TEST(CreditsScreen, ctrl_c_does_not_end_the_wait) {
    auto console = std::make_unique<pc::CapturedConsole>();
    pc::CapturedConsole* captured = console.get();
    pc::Machine machine(pc::MachineConfig{}, std::move(console));
    captured->pressOnDemand(pc::Keystroke::ctrlC());
    captured->pressOnDemand("x");
    EXPECT_EQ(machine.run(fwxMain, std::vector<std::string>{"fwx", "/tvk"}), 3);
    EXPECT_EQ(captured->stdoutBytes(), " OK\n");
    EXPECT_EQ(captured->keysMissing(), 0u);
}

}  // namespace
