// Whole runs in which the modem sends, where a status belongs, a byte that is not a status of
// its own: no run reports a success it did not have, and no modem byte passes for one of the
// program's own outcomes (the operator's N, the help screen, a handshake, a bad switch).
#include <gtest/gtest.h>

#include "expected_output.h"
#include "scenario_rig.h"
#include "support/case_name.h"

namespace scenario {
namespace {

struct StatusByteCase {
    const char* name;
    const char* modemOptions;
    int exitCode;
    std::string finalReport;
};

std::ostream& operator<<(std::ostream& os, const StatusByteCase& c) {
    return os << c.name;
}

class ModemStatusByte : public testing::TestWithParam<StatusByteCase> {};

// Texts that only the program's own outcomes may print.
const char* const kProgramOwnTexts[] = {"Download Aborted by User",
                                        "Usage",
                                        " OK\n",
                                        "  Handshake complete",
                                        "  Looking for modem\n",
                                        "Modem code is corrupted",
                                        "Unknown parameter"};

TEST_P(ModemStatusByte, ends_with_the_modem_status_or_the_unknown_report) {
    const StatusByteCase& c = GetParam();
    ScenarioRig rig(c.modemOptions);
    EXPECT_EQ(rig.run({"/p"}), c.exitCode);
    const std::string& out = rig.pc().stdoutBytes();
    EXPECT_TRUE(out.ends_with("\n" + c.finalReport)) << out;
    for (const char* text : kProgramOwnTexts) {
        EXPECT_EQ(out.find(text), std::string::npos) << text << " in\n" << out;
    }
    if (c.exitCode != 0) {
        EXPECT_EQ(out.find(kSuccess), std::string::npos) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ModemStatusByte,
    testing::Values(
        // A 20 where the erase report belongs claims a download that has not happened.
        StatusByteCase{"loader_erase2_20", "stage=1,erase2=20", 31, kUnknown},
        StatusByteCase{"modem_code_erase2_20", "stage=2,erase2=20", 31, kUnknown},
        StatusByteCase{"erase1_20_is_shown_as_unknown", "erase1=20,erase2=27", 27,
                       error(27, "Modem reports block erase error")},
        // Bytes equal to the program's own numbers (17 and 19 are XON and XOFF to the link).
        StatusByteCase{"erase1_1", "erase1=1", 0, kSuccess},
        StatusByteCase{"erase1_14", "erase1=14", 0, kSuccess},
        StatusByteCase{"erase2_1", "erase2=1", 31, kUnknown},
        StatusByteCase{"erase2_3", "erase2=3", 31, kUnknown},
        StatusByteCase{"erase2_30", "stage=2,erase2=30", 31, kUnknown},
        StatusByteCase{"loader_verdict_1", "stage=1,verdict=1", 31, kUnknown},
        StatusByteCase{"loader_verdict_3", "stage=1,verdict=3", 31, kUnknown},
        StatusByteCase{"loader_verdict_4", "stage=1,verdict=4", 31, kUnknown},
        StatusByteCase{"modem_code_verdict_14", "stage=2,verdict=14", 31, kUnknown},
        StatusByteCase{"modem_code_verdict_13", "stage=2,verdict=13", 31, kUnknown},
        StatusByteCase{"modem_code_verdict_12", "stage=2,verdict=12", 31, kUnknown},
        StatusByteCase{"modem_code_verdict_23", "stage=2,verdict=23", 31, kUnknown},
        StatusByteCase{"modem_code_verdict_30", "stage=2,verdict=30", 31, kUnknown},
        // The modem's own statuses, and bytes outside every list, pass through as they are.
        StatusByteCase{"verdict_0", "verdict=0", 31, kUnknown},
        StatusByteCase{"verdict_22", "stage=2,verdict=22", 22, "  Erasure complete!\n"},
        StatusByteCase{"verdict_25", "stage=2,verdict=25", 25, error(25, "Modem reports bad CRC")},
        StatusByteCase{"verdict_31", "verdict=31", 31, kUnknown},
        StatusByteCase{"verdict_0x90", "verdict=0x90", 144, kUnknown},
        StatusByteCase{"erase2_0xff", "erase2=0xff", 255, kUnknown},
        // In-band bytes and identity fields never become the run's status as they stand.
        StatusByteCase{"inband_20", "stage=2,inband=20@1000", 32, kUnknown},
        StatusByteCase{"inband_1", "stage=1,inband=1@100", 32, kUnknown},
        StatusByteCase{"platform_20", "platform=20", 16,
                       error(16, "Modem platform not compatible with FWX")},
        StatusByteCase{"country_20", "country=20,platform=2", 18,
                       error(18, "Modem target country not compatible with FWX")}),
    fwxtest::caseName);

}  // namespace
}  // namespace scenario
