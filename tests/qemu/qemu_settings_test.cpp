// fwx-qemu's own settings: what it refuses before QEMU starts, and QEMU that cannot run.
#include <gtest/gtest.h>

#include "qemu/qemu_run.h"
#include "support/case_name.h"

namespace {

// One refused setup: arguments and environment go to fwx-qemu as they stand, and message is a part
// of the error text, not the whole of it.
struct SettingCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string message;
};

// GoogleTest prints a parameter through this operator; without it, a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const SettingCase& c) {
    return os << c.name;
}

class QemuSettings : public testing::TestWithParam<SettingCase> {};

// PATH leads to no QEMU: a setting refused with 64 was refused before QEMU was looked for.
TEST_P(QemuSettings, bad_setting_ends_64_before_qemu_starts) {
    qemurun::Run run;
    run.args = GetParam().args;
    run.env = GetParam().env;
    // Added after the case's own variables; no case sets PATH itself.
    run.env.emplace_back("PATH", "/nonexistent");
    const qemurun::Outcome outcome = qemurun::runFwxQemu(run);
    EXPECT_EQ(outcome.exitCode, 64) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
}

// sim_option gives 300 for a value that must fit in a byte. switch_with_space is a single argument
// with a space inside, not two switches, and is quoted back whole.
INSTANTIATE_TEST_SUITE_P(
    Refused, QemuSettings,
    testing::Values(
        SettingCase{"sim_option", {"/q"}, {{"FWX_COM2", "sim:erase1=300"}}, "fwx-qemu: FWX_COM2: "},
        SettingCase{
            "sim_option_custom_port", {}, {{"FWX_PORT_280", "sim:nonsense"}}, "FWX_PORT_280: "},
        SettingCase{"display", {}, {{"FWX_QEMU_DISPLAY", "vnc=:0"}}, "FWX_QEMU_DISPLAY=vnc=:0"},
        SettingCase{"switch_with_space", {"/c=1 /q"}, {}, "\"/c=1 /q\""},
        SettingCase{"machine_word", {"fwx.debugcon"}, {}, "belong to the bare PC"}),
    fwxtest::caseName);

TEST(QemuSettings, qemu_that_cannot_run_ends_71_and_leaves_no_modem) {
    qemurun::Run run;
    // Both settings are valid, so the run gets as far as starting QEMU and ends with 71 instead of
    // 64.
    run.env = {{"PATH", "/nonexistent"}, {"FWX_COM2", "sim"}};
    const qemurun::Outcome outcome = qemurun::runFwxQemu(run);
    EXPECT_EQ(outcome.exitCode, 71);
    EXPECT_NE(outcome.err.find("fwx-qemu: cannot run qemu-system-i386: "), std::string::npos)
        << outcome.err;
    // The message names a pseudo-terminal, so the simulated modem is set up even when QEMU cannot
    // run.
    EXPECT_NE(outcome.err.find("FWX_COM2 is the simulated modem on /dev/pts/"), std::string::npos)
        << outcome.err;
}

}  // namespace
