/*
 * Checks the text printed for a status and the exit code derived from it. The text cases go
 * through a simulated PC: reportOf leaves the number in a shared variable, runs reportOne there as
 * the program, and hands back the captured standard output for an exact comparison. The exit code
 * cases need no PC and call exitCodeFor directly. Both tables hold plain int16_t numbers, cast at
 * the call, so they can include values that have no catalogue text.
 */
#include "runrecords/status.h"

#include <gtest/gtest.h>

#include <string>

#include "runrecords/records.h"
#include "support/case_name.h"
#include "support/pc_rig.h"

namespace {

// The rig starts a program that takes just argc and argv, so the status travels through this
// variable. It has to be set before the run starts.
int16_t statusToReport = 0;

int reportOne(int, char**) {
    reportStatus(static_cast<StatusNumber>(statusToReport));
    return 0;
}

// Each call builds its own rig, so the returned bytes hold one report and nothing from an earlier
// case.
std::string reportOf(int16_t status) {
    statusToReport = status;
    PcRig rig;
    rig.run(reportOne);
    return rig.stdoutBytes();
}

struct ReportCase {
    const char* name;
    int16_t status;
    const char* text;
};

// GoogleTest prints a failing parameter through this operator; without it the struct would appear
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const ReportCase& c) {
    return out << c.name;
}

class StatusReport : public testing::TestWithParam<ReportCase> {};

TEST_P(StatusReport, prints_the_catalogue_text) {
    EXPECT_EQ(reportOf(GetParam().status), GetParam().text);
}

// The number in this text is fixed: status 17 prints ERROR(31), not ERROR(17). Unlike the other
// one-line reports it ends in an empty line.
constexpr const char* kUnknown = "  ERROR(31) Unknown message encountered\n\n";

// The numbers missing from the run 3 to 30, namely 17 and 19, are checked further down against the
// unknown text, along with 0, 2, values above 30 and both ends of int16_t. The case -112 is the
// byte 0x90 read as signed: 144 - 256 = -112. Status 1 has its own test because its output is much
// longer.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, StatusReport,
    testing::Values(
        ReportCase{"ok", 3, " OK\n"},
        ReportCase{"bad_parameter", 4, "  ERROR(04) Unknown parameter in command line\n"},
        ReportCase{"not_hex", 5, "  ERROR(05) Non Hexidecimal number\n"},
        ReportCase{"syntax_a", 6, "  ERROR(06) Syntax error in /A\n"},
        ReportCase{"bad_bit_rate", 7, "  ERROR(07) Unsupported bit rate\n"},
        ReportCase{"syntax_b", 8, "  ERROR(08) Syntax error in /B\n"},
        ReportCase{"bad_com_port", 9, "  ERROR(09) Unsupported COM port\n"},
        ReportCase{"syntax_c", 10, "  ERROR(10) Syntax error in /C\n"},
        ReportCase{"bad_irq", 11, "  ERROR(11) Unsupported IRQ number\n"},
        ReportCase{"syntax_i", 12, "  ERROR(12) Syntax error in /I\n"},
        ReportCase{"no_response", 13, "  ERROR(13) Modem not responding\n"},
        ReportCase{"handshake_done", 14, "  Handshake complete\n"},
        ReportCase{"handshake_failed", 15, "  ERROR(15) Handshake failed\n"},
        ReportCase{"bad_platform", 16, "  ERROR(16) Modem platform not compatible with FWX\n"},
        ReportCase{"bad_country", 18, "  ERROR(18) Modem target country not compatible with FWX\n"},
        ReportCase{"success", 20, "  Modem reports successful download!\n"},
        ReportCase{"erasing", 21, "  Erasing *FLASH* memory\n"},
        ReportCase{"erased", 22, "  Erasure complete!\n"},
        ReportCase{"confirmed", 23, "  Looking for modem\n"},
        ReportCase{"line_checksum", 24, "  ERROR(24) Modem reports bad line checksum\n"},
        ReportCase{"bad_crc", 25, "  ERROR(25) Modem reports bad CRC\n"},
        ReportCase{"gap_timeout", 26, "  ERROR(26) Modem reports inter-gap timeout\n"},
        ReportCase{"erase_error", 27, "  ERROR(27) Modem reports block erase error\n"},
        ReportCase{"write_error", 28, "  ERROR(28) Modem reports write error\n"},
        ReportCase{"bad_voltage", 29, "  ERROR(29) Modem reports bad programming voltage\n"},
        ReportCase{"image_corrupt", 30,
                   "  ERROR(30) Modem code is corrupted\nProgram terminated\n"},
        ReportCase{"proceed_has_no_message", 2, kUnknown}, ReportCase{"seventeen", 17, kUnknown},
        ReportCase{"nineteen", 19, kUnknown}, ReportCase{"thirty_one", 31, kUnknown},
        ReportCase{"unexpected_byte", 32, kUnknown},
        ReportCase{"above_the_catalogue", 33, kUnknown}, ReportCase{"zero", 0, kUnknown},
        ReportCase{"minus_one", -1, kUnknown}, ReportCase{"modem_byte_0x90", -112, kUnknown},
        ReportCase{"most_negative", -32768, kUnknown}, ReportCase{"largest", 32767, kUnknown}),
    fwxtest::caseName);

TEST(StatusReport, user_abort_prints_its_line_then_the_usage_text) {
    const std::string out = reportOf(ST_USER_ABORT);
    // A search backwards from position 0 can match at index 0 alone, so this asks whether the
    // output starts with the text.
    EXPECT_EQ(out.rfind("Download Aborted by User\nUsage :\n\n fwx [/c=n]", 0), 0u) << out;
    EXPECT_TRUE(out.ends_with("                  fwx /c=3 /i=2 <cr>\n\n")) << out;
}

struct ExitCase {
    const char* name;
    int16_t status;
    int exitCode;
};

std::ostream& operator<<(std::ostream& out, const ExitCase& c) {
    return out << c.name;
}

class ExitCode : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitCode, follows_the_final_status) {
    EXPECT_EQ(exitCodeFor(static_cast<StatusNumber>(GetParam().status)), GetParam().exitCode);
}

// Status 20 becomes exit code 0. Status 0 must not look like that success, so it becomes 31. The
// other cases keep the low byte of the status: 3 stays 3, while -112 gives 256 - 112 = 144 and -1
// gives 255.
INSTANTIATE_TEST_SUITE_P(Rule, ExitCode,
                         testing::Values(ExitCase{"success_exits_0", 20, 0},
                                         ExitCase{"ok_exits_3", 3, 3},
                                         ExitCase{"user_abort_exits_1", 1, 1},
                                         ExitCase{"unexpected_byte_exits_32", 32, 32},
                                         ExitCase{"image_corrupt_exits_30", 30, 30},
                                         ExitCase{"zero_verdict_is_no_success", 0, 31},
                                         ExitCase{"modem_byte_0x90_exits_144", -112, 144},
                                         ExitCase{"modem_byte_0x80_exits_128", -128, 128},
                                         ExitCase{"modem_byte_0xff_exits_255", -1, 255}),
                         fwxtest::caseName);

}  // namespace
