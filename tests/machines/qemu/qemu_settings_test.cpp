// fwx-qemu's own settings: what it refuses before QEMU starts, and QEMU that cannot run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "machines/qemu/qemu_run.h"
#include "support/case_name.h"
#include "support/scratch_folder.h"

namespace {

// One refused setting: switches and variables for the run, and a piece of text that must appear in
// standard error.
struct SettingCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string message;
};

// Lets GoogleTest name the case in a failure message by its name alone.
std::ostream& operator<<(std::ostream& os, const SettingCase& c) {
    return os << c.name;
}

class QemuSettings : public testing::TestWithParam<SettingCase> {};

// PATH leads to no QEMU: a setting refused with 64 was refused before QEMU was looked for.
TEST_P(QemuSettings, bad_setting_ends_64_before_qemu_starts) {
    qemurun::Run run;
    run.args = GetParam().args;
    run.env = GetParam().env;
    // Added after the case's own variables, so each case has this PATH. If the setting were let
    // through, the run would fail to find QEMU and end with 71, as the test further down shows,
    // and not with 64.
    run.env.emplace_back("PATH", "/nonexistent");
    const qemurun::Outcome outcome = qemurun::runFwxQemu(run);
    EXPECT_EQ(outcome.exitCode, 64) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Refused, QemuSettings,
    testing::Values(
        SettingCase{"sim_option", {"/q"}, {{"FWX_COM2", "sim:erase1=300"}}, "fwx-qemu: FWX_COM2: "},
        SettingCase{
            "sim_option_custom_port", {}, {{"FWX_PORT_280", "sim:nonsense"}}, "FWX_PORT_280: "},
        SettingCase{"display", {}, {{"FWX_QEMU_DISPLAY", "vnc=:0"}}, "FWX_QEMU_DISPLAY=vnc=:0"},
        SettingCase{
            "firmware", {}, {{"FWX_QEMU_FIRMWARE", "coreboot"}}, "FWX_QEMU_FIRMWARE=coreboot"},
        SettingCase{"switch_with_space", {"/c=1 /q"}, {}, "\"/c=1 /q\""},
        SettingCase{"machine_word", {"fwx.debugcon"}, {}, "belong to the bare PC"},
        SettingCase{"host_option", {"--bogus"}, {}, "fwx-qemu: unknown option --bogus"},
        SettingCase{"port_option", {"--port", "COM2=sim:nonsense"}, {}, "--port COM2: "},
        SettingCase{"run_report", {"--progress"}, {}, "--progress is fwx's own"}),
    fwxtest::caseName);

// With good settings the run gets as far as starting QEMU, so the modem is already announced when
// that fails.
TEST(QemuSettings, qemu_that_cannot_run_ends_71_and_leaves_no_modem) {
    qemurun::Run run;
    run.env = {{"PATH", "/nonexistent"}, {"FWX_COM2", "sim"}};
    const qemurun::Outcome outcome = qemurun::runFwxQemu(run);
    EXPECT_EQ(outcome.exitCode, 71);
    EXPECT_NE(outcome.err.find("fwx-qemu: cannot run qemu-system-i386: "), std::string::npos)
        << outcome.err;
    // Only the start of the terminal's path is compared, because the number after it differs from
    // run to run.
    EXPECT_NE(outcome.err.find("FWX_COM2 is the simulated modem on /dev/pts/"), std::string::npos)
        << outcome.err;
}

// fwx's host options, as fwx takes them: --help within 80 columns, --version, --list-ports,
// and --port and the station files wiring the ports through the same plan as fwx's.
TEST(QemuSettings, takes_the_host_options_and_station_files_that_fwx_takes) {
    qemurun::Run help;
    help.args = {"--help"};
    const qemurun::Outcome usage = qemurun::runFwxQemu(help);
    EXPECT_EQ(usage.exitCode, 0);
    for (const char* text :
         {"Usage: fwx-qemu", "--port COMn=DEVICE", "--list-ports", "FWX_QEMU_CPU"}) {
        EXPECT_NE(usage.out.find(text), std::string::npos) << text;
    }
    std::istringstream lines(usage.out);
    for (std::string line; std::getline(lines, line);) {
        // The limit counts bytes without the line end, which getline has removed.
        EXPECT_LE(line.size(), 80u) << line;
    }
    qemurun::Run version;
    version.args = {"--version"};
    // rfind with position 0 can match only at the very start, so this tests for a prefix; the
    // version that follows is left open.
    EXPECT_EQ(qemurun::runFwxQemu(version).out.rfind("fwx-qemu ", 0), 0u);
    qemurun::Run list;
    // The listing must name the device and, in brackets, the source it was taken from.
    list.args = {"--port", "COM3=/dev/ttyUSB9", "--list-ports"};
    const qemurun::Outcome listed = qemurun::runFwxQemu(list);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("COM3 /dev/ttyUSB9 (--port)"), std::string::npos) << listed.out;

    // The simulated modem from --port, said in real time beside QEMU; and from a station file.
    qemurun::Run port;
    port.payload = hostrun::Payload::Short;
    // Asks for platform 7, as the station file below does. Both runs must end with 16, which shows
    // that the setting reaches the modem by either way.
    port.args = {"--port", "COM2=sim:fast,platform=7", "/q"};
    const qemurun::Outcome viaPort = qemurun::runFwxQemu(port);
    EXPECT_EQ(viaPort.exitCode, 16) << viaPort.err;
    EXPECT_NE(viaPort.err.find("fwx-qemu: --port COM2 asks for the simulated modem in virtual "
                               "time; beside QEMU it runs in real time"),
              std::string::npos)
        << viaPort.err;
    fwxtest::ScratchFolder home("qemu-station");
    // The folder has to exist first, since opening an output file does not create the folders
    // above it.
    std::filesystem::create_directories(home.file("fwx"));
    std::ofstream(home.file("fwx/ports.conf")) << "COM2 = sim:platform=7\n";
    qemurun::Run station;
    station.payload = hostrun::Payload::Short;
    station.args = {"/q"};
    // Points the configuration folder at the scratch one, so ports.conf is looked up in its fwx
    // folder and not in that of whoever runs the test.
    station.env = {{"XDG_CONFIG_HOME", home.path()}};
    const qemurun::Outcome viaFile = qemurun::runFwxQemu(station);
    EXPECT_EQ(viaFile.exitCode, 16) << viaFile.err;
    EXPECT_NE(viaFile.err.find("ports.conf:1 is the simulated modem on /dev/pts/"),
              std::string::npos)
        << viaFile.err;
}

}  // namespace
