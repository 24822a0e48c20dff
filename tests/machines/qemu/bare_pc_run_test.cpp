// Whole runs of the program on QEMU's PC (its 16550, 8259 pair, 8254, i8042 and VGA) through
// fwx-qemu, against the standalone simulated modem on a pty: the same exit codes and standard
// output byte for byte as on our PC model, and what the modem received.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "images/images.h"
#include "machines/qemu/qemu_run.h"
#include "protocol/protocol.h"
#include "runcontrol/expected_text.h"
#include "scenarios/expected_output.h"
#include "support/case_name.h"
#include "support/changed_modem_code.h"
#include "support/modem_report_lines.h"
#include "support/standalone_modem.h"

namespace {

using namespace scenario;
using fwxtest::kBannerAndValidation;
using fwxtest::settings;
using hostrun::kGoBoth;
using hostrun::kLoaderOnly;
using hostrun::kNoCommand;
using hostrun::kRefused;
using hostrun::stageMatched;

const std::string kDefaults = settings(" 2", " 3", "2F8", "57600");
const std::string kScriptHeading =
    "\nWAITING FOR MODEM TO RESET...\nNow running configuration file...\n\n";

struct QemuScenario {
    const char* name;
    const char* modemOptions;
    std::vector<std::string> args;
    int exitCode;
    std::string output;
    std::string goCommands;  // the report's go commands line
    int stagesMatched;       // stages whose flash the modem found correct
    std::string script = "";
    // Most runs stream the short payload; a few stream the as-built one.
    hostrun::Payload payload = hostrun::Payload::Short;
    // A line of the modem's report that counts what the program sent past the point where it
    // must stop (an XOFF held, an error report), and must stay within kStopBound; none if empty.
    std::string pastStop = "";
};

// What may follow an XOFF or an error report on the line: the program's send window, the
// byte in the UART and those QEMU's UART and fwx-qemu's socket hold, as on a PC with a real
// line. The PC model and a Linux tty stop within the same bound.
constexpr double kStopBound = 32;

std::ostream& operator<<(std::ostream& os, const QemuScenario& c) {
    return os << c.name;
}

class BarePcRun : public testing::TestWithParam<QemuScenario> {};

// Runs fwx-qemu with COM2 on a fresh standalone modem of the run's build; returns the
// modem's report.
std::string runAgainstModem(const std::string& modemOptions, qemurun::Run run,
                            qemurun::Outcome& outcome) {
    hostrun::StandaloneModem modem(modemOptions, "qemu", run.payload);
    EXPECT_FALSE(modem.pty.empty());
    run.env.emplace_back("FWX_COM2", modem.pty);
    outcome = qemurun::runFwxQemu(run);
    const std::string report = modem.stop();
    std::remove(modem.report.c_str());
    return report;
}

TEST_P(BarePcRun, runs_as_on_the_pc_model) {
    const QemuScenario& s = GetParam();
    qemurun::Run run;
    run.args = s.args;
    run.script = s.script;
    run.payload = s.payload;
    if (s.payload == hostrun::Payload::AsBuilt) {
        // The whole payload is some 28 s of line at 115,200 bit/s, and a guest that waits for
        // a core sends at a fraction of the line (15% on two busy cores): the limit is only
        // for a run that hangs.
        run.timeoutSeconds = 600;
    }
    qemurun::Outcome outcome;
    const std::string report = runAgainstModem(s.modemOptions, run, outcome);
    EXPECT_EQ(outcome.exitCode, s.exitCode) << outcome.err;
    EXPECT_EQ(outcome.out, s.output);
    EXPECT_NE(report.find(s.goCommands), std::string::npos) << report;
    for (int stage = 1; stage <= 2; ++stage) {
        EXPECT_EQ(stageMatched(report, stage), stage <= s.stagesMatched) << report;
    }
    if (!s.pastStop.empty()) {
        const double past = hostrun::reportNumber(report, s.pastStop);
        EXPECT_GE(past, 0) << report;
        EXPECT_LE(past, kStopBound) << report;
    }
}

const std::vector<std::string> kVerbose = {"/p"};

std::string failedAtLoaderVerdict(const std::string& report) {
    return verbose(kLooking + kErasing + kSendingLoader + kCalculating, report);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, BarePcRun,
    testing::Values(
        QemuScenario{"verbose_at_115200_with_a_script",
                     "",
                     {"/p", "/b=115200"},
                     0,
                     verbose(verboseStages(), "") + kScriptHeading +
                         "ATZ\r\r\nOK\r\nAT&F\r\r\nOK\r\n" + kSuccess,
                     kGoBoth,
                     2,
                     "ATZ\r\nAT&F\r\n",
                     hostrun::Payload::AsBuilt},
        QemuScenario{"quiet_at_57600",
                     "",
                     {"/q"},
                     0,
                     kLooking + kWaitingReset + kLooking + kSuccess,
                     kGoBoth,
                     2},
        QemuScenario{"bad_platform", "platform=7", kVerbose, 16,
                     verbose(kLooking, error(16, "Modem platform not compatible with FWX")),
                     kRefused, 0},
        QemuScenario{"bad_country", "country=1,platform=2", kVerbose, 18,
                     verbose(kLooking, error(18, "Modem target country not compatible with FWX")),
                     kRefused, 0},
        QemuScenario{"reserved_byte_not_zero",
                     "reserved=1",
                     {"/q"},
                     15,
                     kLooking + error(15, "Handshake failed"),
                     kRefused,
                     0},
        QemuScenario{"erase_report_27_then_22", "erase1=27,verdict=25", kVerbose, 25,
                     verbose(kLooking + error(27, "Modem reports block erase error") +
                                 kSendingLoader + kCalculating,
                             error(25, "Modem reports bad CRC")),
                     kLoaderOnly, 1},
        QemuScenario{"verdict_25", "verdict=25", kVerbose, 25,
                     failedAtLoaderVerdict(error(25, "Modem reports bad CRC")), kLoaderOnly, 1},
        QemuScenario{"verdict_0x90", "verdict=0x90", kVerbose, 144, failedAtLoaderVerdict(kUnknown),
                     kLoaderOnly, 1},
        QemuScenario{"no_verdict", "verdict=none", kVerbose, 13,
                     failedAtLoaderVerdict(error(13, "Modem not responding")), kLoaderOnly, 1},
        // The program stops within the bound after an in-band error report and after an XOFF
        // that is held, 100 bytes into the loader.
        QemuScenario{
            "in_band_25_during_the_stream", "inband=25@100", kVerbose, 25,
            verbose(kLooking + kErasing + kSendingLoader, error(25, "Modem reports bad CRC")),
            kLoaderOnly, 0, "", hostrun::Payload::Short, "bytes after the last byte sent"},
        QemuScenario{
            "xoff_held", "xoffhold=100", kVerbose, 13,
            verbose(kLooking + kErasing + kSendingLoader, error(13, "Modem not responding")),
            kLoaderOnly, 0, "", hostrun::Payload::Short, "most bytes after xoff"},
        QemuScenario{"silent_modem",
                     "silence",
                     {"/q"},
                     15,
                     kLooking + error(15, "Handshake failed"),
                     kNoCommand,
                     0}),
    fwxtest::caseName);

// A whole download on the PCs people still have: an ISA PC with a 486, a Pentium, and a PC
// without a keyboard controller (USB keyboards only), which runs with /p.
TEST(BarePcRun, downloads_on_a_486_isa_pc_a_pentium_and_a_pc_without_keyboard_controller) {
    struct Model {
        const char* machine;
        const char* cpu;
    };
    for (const Model& model :
         {Model{"isapc", "486"}, Model{"", "pentium"}, Model{"pc,i8042=off", ""}}) {
        SCOPED_TRACE(std::string(model.machine) + " " + model.cpu);
        qemurun::Run run;
        run.payload = hostrun::Payload::Short;
        run.args = {"/q", "/p"};
        for (const auto& [name, value] :
             {std::pair{"FWX_QEMU_MACHINE", model.machine}, std::pair{"FWX_QEMU_CPU", model.cpu}}) {
            if (*value != '\0') {
                run.env.emplace_back(name, value);
            }
        }
        qemurun::Outcome outcome;
        const std::string report = runAgainstModem("", run, outcome);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.out, kLooking + kWaitingReset + kLooking + kSuccess);
        EXPECT_TRUE(stageMatched(report, 1)) << report;
        EXPECT_TRUE(stageMatched(report, 2)) << report;
    }
}

// A run that must not reach the UART: COM2 names a tty that does not exist, which fwx-qemu
// reports on standard error the moment the guest sends its first byte.
constexpr const char* kMissingTty = "/nonexistent/fwx-qemu-tty";

qemurun::Outcome runUntouched(const std::vector<std::string>& args,
                              const std::string& kernel = "") {
    qemurun::Run run;
    run.args = args;
    run.env = {{"FWX_COM2", kMissingTty}};
    if (!kernel.empty()) {
        run.env.emplace_back("FWX_QEMU_KERNEL", kernel);
    }
    run.timeoutSeconds = 60;
    return qemurun::runFwxQemu(run);
}

TEST(BarePcRun, usage_and_an_option_error_end_without_touching_the_uart) {
    const qemurun::Outcome usage = runUntouched({"/?"});
    EXPECT_EQ(usage.exitCode, 3) << usage.err;
    EXPECT_EQ(usage.out, fwxtest::kUsage + " OK\n");
    EXPECT_EQ(usage.err.find(kMissingTty), std::string::npos) << usage.err;

    const qemurun::Outcome option = runUntouched({"/c=9", "/b=9600"});
    EXPECT_EQ(option.exitCode, 9) << option.err;
    EXPECT_EQ(option.out, "  ERROR(09) Unsupported COM port\n");
    EXPECT_EQ(option.err.find(kMissingTty), std::string::npos) << option.err;
}

// The kernel carries the build's test image: with a tty behind a board and nothing allowing it,
// the guest says so and ends 72 before the program starts, and the modem hears nothing. With
// simulated modems alone fwx-qemu gives the guest fwx.allowtestimage without the variable; the
// other runs of this suite set FWX_ALLOW_TEST_IMAGE=1 for their ttys.
TEST(BarePcRun, the_test_image_is_refused_with_a_tty_wired_before_the_uart_is_touched) {
    qemurun::Run run;
    run.args = {"/q"};
    run.env = {{"FWX_ALLOW_TEST_IMAGE", ""}};
    run.payload = hostrun::Payload::Short;
    run.timeoutSeconds = 60;
    qemurun::Outcome outcome;
    const std::string report = runAgainstModem("", run, outcome);
    EXPECT_EQ(outcome.exitCode, 72) << outcome.err;
    EXPECT_EQ(outcome.out,
              "fwx-pc: this kernel carries a test image, not modem firmware: carry your firmware "
              "with fwx-pack, or build with FWX_LOADER_HEX and FWX_MODEM_CODE_HEX (the boot word "
              "fwx.allowtestimage allows a test modem)\n");
    EXPECT_NE(report.find("bytes received: 0\n"), std::string::npos) << report;

    qemurun::Run simulated = run;
    simulated.args = {"/q", "/b=115200"};
    simulated.env.emplace_back("FWX_COM2", "sim");
    const qemurun::Outcome allowed = qemurun::runFwxQemu(simulated);
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
}

TEST(BarePcRun, a_changed_modem_code_byte_in_the_kernel_ends_30_without_touching_the_uart) {
    std::string why;
    const std::string bytes = hostrun::withModemCodeByteChanged(FWX_PC_KERNEL, why);
    ASSERT_FALSE(bytes.empty()) << why;
    const std::filesystem::path patched =
        std::filesystem::path(testing::TempDir()) / ("fwx-pc-patched-" + std::to_string(getpid()));
    std::ofstream(patched, std::ios::binary) << bytes;

    const qemurun::Outcome corrupt = runUntouched({"/q"}, patched.string());
    std::filesystem::remove(patched);
    EXPECT_EQ(corrupt.exitCode, 30) << corrupt.err;
    EXPECT_EQ(corrupt.out, fwxtest::kCorrupt);
    EXPECT_EQ(corrupt.err.find(kMissingTty), std::string::npos) << corrupt.err;
}

// Keys typed on fwx-qemu's standard input reach the question; Ctrl-C (0x03) and Ctrl-Break
// (Ctrl-\, 0x1C) there or during the download change nothing.
constexpr const char* kCtrlC = "\x03";
constexpr const char* kCtrlBreak = "\x1c";
const std::string kQuestion = "(Y/N) : ";

TEST(BarePcKeys, n_at_the_question_ends_1_and_the_end_of_input_answers_n) {
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "end of input");
        qemurun::Run run;
        if (typed) {
            run.keys = {{kQuestion, "n"}};
            run.endInput = false;
        }
        run.env = {{"FWX_COM2", kMissingTty}};
        const qemurun::Outcome outcome = qemurun::runFwxQemu(run);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_EQ(outcome.out, fwxtest::answeredNo(kDefaults));
    }
}

TEST(BarePcKeys, y_after_ctrl_c_and_ctrl_break_at_the_question_starts_the_download) {
    qemurun::Run run;
    run.payload = hostrun::Payload::Short;
    run.keys = {{kQuestion, std::string(kCtrlC) + kCtrlBreak + "x"}, {kQuestion, "y"}};
    run.keys[1].after = kQuestion;
    run.endInput = false;
    qemurun::Outcome outcome;
    const std::string report = runAgainstModem("platform=7", run, outcome);
    EXPECT_EQ(outcome.exitCode, 16) << outcome.err;
    EXPECT_EQ(outcome.out, kBannerAndValidation + kDefaults + "\n" + kLooking + "\n" +
                               error(16, "Modem platform not compatible with FWX"));
    EXPECT_NE(report.find(kRefused), std::string::npos) << report;
}

// A Y on standard input from the start (printf Y | fwx-qemu), before the kernel is there to
// take it, is held until it is and answers the question, as it does for fwx.
TEST(BarePcKeys, a_key_given_before_the_kernel_is_ready_answers_the_question) {
    qemurun::Run run;
    run.payload = hostrun::Payload::Short;
    run.keys = {{"", "Y"}};
    qemurun::Outcome outcome;
    const std::string report = runAgainstModem("platform=7", run, outcome);
    EXPECT_EQ(outcome.exitCode, 16) << outcome.err;
    EXPECT_EQ(outcome.out, kBannerAndValidation + kDefaults + "\n" + kLooking + "\n" +
                               error(16, "Modem platform not compatible with FWX"));
}

TEST(BarePcKeys, ctrl_c_ctrl_break_and_n_during_the_download_change_nothing) {
    qemurun::Run run;
    run.payload = hostrun::Payload::Short;
    run.args = kVerbose;
    run.keys = {{kSendingLoader, std::string(kCtrlC) + kCtrlBreak + "n" + kCtrlC}};
    run.endInput = false;
    qemurun::Outcome outcome;
    const std::string report = runAgainstModem("verdict=25", run, outcome);
    EXPECT_EQ(outcome.exitCode, 25) << outcome.err;
    EXPECT_EQ(outcome.out, failedAtLoaderVerdict(error(25, "Modem reports bad CRC")));
    EXPECT_TRUE(stageMatched(report, 1)) << report;
}

// What fwx-qemu says at once of a boot image run without a display.
const std::string kBootImageHint =
    "fwx-qemu: a boot image shows the run only on the guest's screen: FWX_QEMU_DISPLAY=curses "
    "shows it in this terminal; without a display its last screen is written on standard "
    "output when the run ends\n";

// The boot image of the short payload's build, booted by QEMU's BIOS: GRUB's default entry
// (COM2 at 57600 bit/s, with the question) downloads. Enter boots the entry at once, Y answers the
// question; the run shows only on the guest's screen, which fwx-qemu writes out once it says
// how the run ended, and the exit code is the one it gives.
TEST(BootImage, default_menu_entry_downloads_to_the_modem_on_com2) {
    qemurun::Run run;
    run.payload = hostrun::Payload::Short;
    run.env = {{"FWX_QEMU_ISO", hostrun::buildFolder(run.payload) + "/fwx-pc.iso"}};
    run.repeatKeys = "\ry";
    run.repeatSeconds = 1.5;
    run.timeoutSeconds = 150;
    qemurun::Outcome outcome;
    const std::string report = runAgainstModem("", run, outcome);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err.rfind(kBootImageHint, 0), 0u) << outcome.err;
    EXPECT_NE(outcome.out.find("Modem reports successful download!"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("fwx ended with exit code 0."), std::string::npos) << outcome.out;
    EXPECT_TRUE(stageMatched(report, 1)) << report;
    EXPECT_TRUE(stageMatched(report, 2)) << report;
    EXPECT_NE(report.find(kGoBoth), std::string::npos) << report;
}

// Under UEFI (OVMF on QEMU's q35 PC, Secure Boot off) the kernel draws its text screen on the
// framebuffer GRUB hands it; fwx-qemu reads it back from the pixels (FWX_QEMU_SCREEN), and
// every line of standard output is there, in order, above the line the machine ends with.
void expectOnTheScreen(const std::string& screen, const std::string& output,
                       const std::string& lastLine) {
    size_t at = 0;
    std::string line;
    for (const char c : output + "\n") {
        if (c != '\n') {
            line += c;
            continue;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty()) {
            const size_t found = screen.find(line + "\n", at);
            EXPECT_NE(found, std::string::npos) << "'" << line << "' not on:\n" << screen;
            at = found != std::string::npos ? found + line.size() : at;
        }
        line.clear();
    }
    EXPECT_NE(screen.find(lastLine), std::string::npos) << screen;
}

struct ScreenRun {
    qemurun::Outcome outcome;
    std::string report;
    std::string screen;
};

// A run under `firmware` against a fresh modem on `port` (none when empty), its screen read
// back.
ScreenRun runWithScreen(qemurun::Run run, const std::string& port,
                        const std::string& firmware = "uefi") {
    const std::filesystem::path screenFile =
        std::filesystem::path(testing::TempDir()) / ("fwx-uefi-screen-" + std::to_string(getpid()));
    run.env.emplace_back("FWX_QEMU_FIRMWARE", firmware);
    run.env.emplace_back("FWX_QEMU_SCREEN", screenFile.string());
    ScreenRun result;
    if (port.empty()) {
        result.outcome = qemurun::runFwxQemu(run);
    } else {
        hostrun::StandaloneModem modem("", "qemu", run.payload);
        EXPECT_FALSE(modem.pty.empty());
        run.env.emplace_back(port, modem.pty);
        result.outcome = qemurun::runFwxQemu(run);
        result.report = modem.stop();
        std::remove(modem.report.c_str());
    }
    std::ifstream in(screenFile);
    result.screen.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(screenFile);
    return result;
}

TEST(UefiRun, the_usage_text_is_drawn_on_the_screen) {
    qemurun::Run run;
    run.args = {"/?"};
    const ScreenRun usage = runWithScreen(run, "");
    EXPECT_EQ(usage.outcome.exitCode, 3) << usage.outcome.err;
    EXPECT_EQ(usage.outcome.out, fwxtest::kUsage + " OK\n");
    expectOnTheScreen(usage.screen, usage.outcome.out,
                      "fwx ended with exit code 3. Press a key to restart the PC.");
}

// A whole download on COM1, and on a PC without a keyboard controller (USB keyboards only), where
// /p runs and the screen says that no keys can be read.
TEST(UefiRun, downloads_on_com1_and_on_a_pc_without_keyboard_controller) {
    const std::string downloaded = kLooking + kWaitingReset + kLooking + kSuccess;
    qemurun::Run com1;
    com1.payload = hostrun::Payload::Short;
    com1.args = {"/c=1", "/q", "/p"};
    const ScreenRun onCom1 = runWithScreen(com1, "FWX_COM1");
    EXPECT_EQ(onCom1.outcome.exitCode, 0) << onCom1.outcome.err;
    EXPECT_EQ(onCom1.outcome.out, downloaded);
    EXPECT_TRUE(stageMatched(onCom1.report, 1)) << onCom1.report;
    EXPECT_TRUE(stageMatched(onCom1.report, 2)) << onCom1.report;
    expectOnTheScreen(onCom1.screen, downloaded, "fwx ended with exit code 0.");

    qemurun::Run noKeyboard;
    noKeyboard.payload = hostrun::Payload::Short;
    noKeyboard.args = {"/q", "/p"};
    noKeyboard.env = {{"FWX_QEMU_MACHINE", "q35,i8042=off"}};
    const ScreenRun withoutKeys = runWithScreen(noKeyboard, "FWX_COM2");
    EXPECT_EQ(withoutKeys.outcome.exitCode, 0) << withoutKeys.outcome.err;
    EXPECT_TRUE(stageMatched(withoutKeys.report, 2)) << withoutKeys.report;
    expectOnTheScreen(
        withoutKeys.screen,
        downloaded + "fwx-pc: no keyboard controller found; keys cannot be read (use /p)\n",
        "fwx ended with exit code 0. The PC restarts in 10 s.");
}

// A PCI serial card (FWX_QEMU_PCI_SERIAL: the kernel drives the first card found, as if /a=
// named its base): QEMU's pci-serial on the root bus of the BIOS PC, its interrupt line sent on
// to the program's IRQ 3, and under UEFI the first port of a pci-serial-2x behind a PCIe root
// port of the q35 PC, its line sent on to IRQ 5.
TEST(PciCard, downloads_with_the_cards_interrupt_routed_to_the_programs_irq) {
    const std::string downloaded = kLooking + kWaitingReset + kLooking + kSuccess;
    for (const auto& [firmware, irq] : {std::pair{"bios", "/i=3"}, std::pair{"uefi", "/i=5"}}) {
        SCOPED_TRACE(firmware);
        qemurun::Run run;
        run.payload = hostrun::Payload::Short;
        run.args = {"/q", "/p", irq};
        const ScreenRun card = runWithScreen(run, "FWX_QEMU_PCI_SERIAL", firmware);
        EXPECT_EQ(card.outcome.exitCode, 0) << card.outcome.err;
        EXPECT_EQ(card.outcome.out, downloaded);
        EXPECT_TRUE(stageMatched(card.report, 1)) << card.report;
        EXPECT_TRUE(stageMatched(card.report, 2)) << card.report;
        expectOnTheScreen(card.screen, downloaded, "fwx ended with exit code 0.");
    }
}

// The boot image under UEFI: GRUB's default entry (COM2 at 57600 bit/s, with the question)
// downloads, and the screen fwx-qemu shows when the machine restarts is read from its pixels.
TEST(UefiBootImage, default_menu_entry_downloads_to_the_modem_on_com2) {
    qemurun::Run run;
    run.payload = hostrun::Payload::Short;
    run.env = {{"FWX_QEMU_ISO", hostrun::buildFolder(run.payload) + "/fwx-pc.iso"},
               {"FWX_QEMU_FIRMWARE", "uefi"}};
    run.repeatKeys = "\ry";
    run.repeatSeconds = 1.5;
    run.timeoutSeconds = 150;
    qemurun::Outcome outcome;
    const std::string report = runAgainstModem("", run, outcome);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Modem reports successful download!"), std::string::npos)
        << outcome.out;
    EXPECT_TRUE(stageMatched(report, 2)) << report;
}

}  // namespace

namespace {

// The processes this test process has as children, from every one of its threads.
std::vector<std::string> childProcesses() {
    std::vector<std::string> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        std::string pid;
        while (in >> pid) {
            children.push_back(pid);
        }
    }
    return children;
}

// fwx-qemu ended by a signal while the guest waits at its question: QEMU and the simulated
// modem it started are gone (as orphans they would become this process's children) and its
// private folder is removed.
TEST(QemuSignals, an_ending_signal_at_the_question_stops_qemu_and_the_modem_and_leaves_no_files) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / ("fwx-qemu-signal-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(signal);
        qemurun::Run run;
        run.env = {{"FWX_COM2", "sim"}, {"TMPDIR", folder.string()}};
        run.endInput = false;
        run.signal = signal;
        run.signalAfter = kQuestion;
        const qemurun::Outcome outcome = qemurun::runFwxQemu(run);
        EXPECT_EQ(outcome.signal, signal) << outcome.err;
        EXPECT_EQ(outcome.out, kBannerAndValidation + kDefaults);
        usleep(200'000);  // QEMU ends on its own when fwx-qemu dies; give it the moment
        EXPECT_EQ(childProcesses(), std::vector<std::string>{});
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
    // A run killed outright cannot clean up: the next run removes what it left, and leaves
    // a live run's folder and a folder not its own alone.
    qemurun::Run killed;
    killed.env = {{"FWX_COM2", "sim"}, {"TMPDIR", folder.string()}};
    killed.endInput = false;
    killed.signal = SIGKILL;
    killed.signalAfter = kQuestion;
    EXPECT_EQ(qemurun::runFwxQemu(killed).signal, SIGKILL);
    usleep(200'000);
    EXPECT_FALSE(std::filesystem::is_empty(folder));
    std::filesystem::create_directories(folder / "fwx-qemu-live");
    std::ofstream(folder / "fwx-qemu-live" / "owner") << getpid() << "\n";
    std::filesystem::create_directories(folder / "someone-elses");
    qemurun::Run next;
    next.args = {"/?"};
    next.env = {{"TMPDIR", folder.string()}};
    EXPECT_EQ(qemurun::runFwxQemu(next).exitCode, 3);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"fwx-qemu-live", "someone-elses"}));
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    std::filesystem::remove_all(folder);
}

}  // namespace
