// Whole runs of the program against the simulated modem in virtual time, one per scenario:
// what the run printed, its exit code, what the modem received and the machine afterwards.
#include <gtest/gtest.h>

#include "expected_output.h"
#include "machines/pc/uart8250.h"
#include "scenario_rig.h"
#include "support/case_name.h"

namespace scenario {
namespace {

using Bytes = std::vector<uint8_t>;

// The go command expected for a stage is three bytes: a leading byte that differs between the
// stages, then that stage's command pair. The test compares whole lists of these vectors, so a
// missing, extra or reordered command fails as surely as a wrong byte.
const Bytes kLoaderGo = {2, LoaderCommandPair[0], LoaderCommandPair[1]};
const Bytes kModemCodeGo = {4, ModemCodeCommandPair[0], ModemCodeCommandPair[1]};
// The modem records a refusal in the same list as the go commands, so a run rejected during its
// first handshake expects this single byte as its only entry.
const Bytes kRefusal = {kRefusalByte};

// One row of the table below. The test derives two more expectations from args: "/b=9600" changes
// the expected line rate and "/q" removes the expected progress marks, so both must be spelled
// exactly like that here.
struct Scenario {
    const char* name;
    const char* modemOptions;
    std::vector<std::string> args;
    int exitCode;
    // Compared for equality with everything written to standard output, so a changed message or a
    // stage text printed twice fails the row.
    std::string output;
    std::vector<Bytes> goCommands;  // as the modem received them
    // Independent of the exit code: modem_code_verdict_25 exits with 25 yet counts 2, because the
    // modem rejects a payload that arrived whole. The number also selects which stream and console
    // checks are made.
    int stagesStreamed;             // stages whose whole payload reached the modem
};

// GoogleTest finds this by argument-dependent lookup and prints the scenario's name in failure
// messages. Without it the parameter would appear as a dump of its raw bytes.
std::ostream& operator<<(std::ostream& os, const Scenario& s) {
    return os << s.name;
}

// Holds no state: each case builds its own rig in the test body, so scenarios do not depend on the
// order they run in.
class WholeRun : public testing::TestWithParam<Scenario> {};

TEST_P(WholeRun, ends_as_the_scenario_says) {
    const Scenario& s = GetParam();
    ScenarioRig rig(s.modemOptions);
    // The run has to come first, because the later checks read what it left in the rig. A wrong
    // exit code does not stop the test, so the output and the wire are still compared.
    EXPECT_EQ(rig.run(s.args), s.exitCode);
    EXPECT_EQ(rig.pc().stdoutBytes(), s.output);

    // Each handshake starts with the wake sequence at the operator's rate.
    const bool slow = std::find(s.args.begin(), s.args.end(), "/b=9600") != s.args.end();
    const std::vector<pc::WireRecord> sent = rig.fromPc();
    // Fatal on purpose: the loop below indexes one record per wake byte and would read past the
    // end of a shorter list.
    ASSERT_GE(sent.size(), std::size(WakeSequence));
    for (size_t i = 0; i < std::size(WakeSequence); ++i) {
        EXPECT_EQ(sent[i].character.data, WakeSequence[i]) << "wake byte " << i;
        // The numbers are UART divisors of 115,200 bit/s: 12 gives 9600 and 2 gives 57,600, the
        // same two rates expected of the modem below.
        EXPECT_EQ(sent[i].character.setting.bitTime, pc::bitTime(slow ? 12 : 2));
    }

    const modem::Observations& seen = rig.seen();
    EXPECT_EQ(seen.goCommands, s.goCommands);
    // Wants one wake rate for each sync rate the modem saw, each at the operator's rate. Two sync
    // rates in a slow run, for example, require {9600, 9600}. The number of handshakes is not
    // fixed here; the expected output and go commands tell those runs apart.
    EXPECT_EQ(seen.wakeRates, std::vector<int32_t>(seen.syncRates.size(), slow ? 9600 : 57600));
    // The sync rate stays 19,200 whatever "/b" says, so normal_at_9600 wakes the modem at one rate
    // and synchronises at another.
    for (const int32_t rate : seen.syncRates) {
        EXPECT_EQ(rate, 19200);
    }
    // The count guards the index as well as the comparison. In a run that expects 0 stages, such
    // as in_band_24, the loader may have been cut off part way, and its bytes are not compared.
    if (s.stagesStreamed >= 1) {
        EXPECT_EQ(seen.streams[0], loaderBytes());
    }
    // A run that breaks off in the second stage expects 1, so its loader is still checked in full
    // while the partial modem code is left alone.
    if (s.stagesStreamed >= 2) {
        EXPECT_EQ(seen.streams[1], modemCodeBytes());
    }
    const bool quiet = std::find(s.args.begin(), s.args.end(), "/q") != s.args.end();
    // Both stages together draw 50 marks unless "/q" is given: normal_verbose expects 50 and
    // normal_quiet expects an empty string.
    const size_t ticks = s.stagesStreamed >= 2 && !quiet ? 50 : 0;
    // Runs that end earlier are excluded because the marks they had drawn by then are not part of
    // the scenario. The 0 computed for them above is therefore not compared with anything.
    if (s.stagesStreamed >= 2) {
        EXPECT_EQ(rig.pc().directConsoleBytes(), std::string(ticks, '\xDB'));
    }
    // Stands outside the conditions so that runs ending in an error must leave the machine
    // restored just as successful ones do.
    expectMachineRestored(rig, 3);
}

const std::vector<std::string> kVerbose = {"/p"};
const std::vector<std::string> kQuiet = {"/q"};

// Expected output of a verbose run that fails while the loader is being streamed: the texts up to
// that point, then the report. Runs that get as far as the loader's verdict also print
// kCalculating and so build their text themselves.
std::string verboseFailAtLoader(const std::string& report) {
    return verbose(kLooking + kErasing + kSendingLoader, report);
}

// Near-identical rows pin down choices in the program. With both country and platform wrong the
// exit code is 16, not 18, so the platform error wins. An erase report of 27 is printed and the
// run goes on if it comes first, but ends the run if it comes second. An unknown verdict becomes
// the exit code itself, 0x90 giving 144, whereas an unexpected in-band byte gives 32. GoogleTest
// needs the generated names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, WholeRun,
    testing::Values(
        Scenario{"normal_verbose",
                 "",
                 kVerbose,
                 0,
                 verbose(verboseStages(), kSuccess),
                 {kLoaderGo, kModemCodeGo},
                 2},
        Scenario{"normal_quiet",
                 "",
                 kQuiet,
                 0,
                 kLooking + kWaitingReset + kLooking + kSuccess,
                 {kLoaderGo, kModemCodeGo},
                 2},
        Scenario{"normal_at_9600",
                 "",
                 {"/p", "/b=9600"},
                 0,
                 verbose(verboseStages(), kSuccess),
                 {kLoaderGo, kModemCodeGo},
                 2},
        Scenario{"bad_platform",
                 "platform=7",
                 kVerbose,
                 16,
                 verbose(kLooking, error(16, "Modem platform not compatible with FWX")),
                 {kRefusal},
                 0},
        Scenario{"bad_country",
                 "country=1,platform=2",
                 kVerbose,
                 18,
                 verbose(kLooking, error(18, "Modem target country not compatible with FWX")),
                 {kRefusal},
                 0},
        Scenario{"bad_country_and_platform",
                 "country=1,platform=7",
                 kQuiet,
                 16,
                 kLooking + error(16, "Modem platform not compatible with FWX"),
                 {kRefusal},
                 0},
        Scenario{"reserved_byte_not_zero",
                 "reserved=1",
                 kVerbose,
                 15,
                 verbose(kLooking, error(15, "Handshake failed")),
                 {kRefusal},
                 0},
        Scenario{"identity_cut_short",
                 "idbytes=2",
                 kQuiet,
                 15,
                 kLooking + error(15, "Handshake failed"),
                 {kRefusal},
                 0},
        Scenario{"second_handshake_takes_platform_7",
                 "stage=2,platform=7,country=1",
                 kQuiet,
                 0,
                 kLooking + kWaitingReset + kLooking + kSuccess,
                 {kLoaderGo, kModemCodeGo},
                 2},
        Scenario{"first_erase_report_27_then_22",
                 "erase1=27",
                 kVerbose,
                 0,
                 verbose(kLooking + error(27, "Modem reports block erase error") + kSendingLoader +
                             kCalculating + kWaitingReset + kLooking +
                             error(27, "Modem reports block erase error") + sendingModemCode(),
                         kSuccess),
                 {kLoaderGo, kModemCodeGo},
                 2},
        Scenario{"second_erase_report_27",
                 "erase2=27",
                 kVerbose,
                 27,
                 verbose(kLooking + kErasing, error(27, "Modem reports block erase error")),
                 {kLoaderGo},
                 0},
        Scenario{"in_band_24",
                 "inband=24@1000",
                 kVerbose,
                 24,
                 verboseFailAtLoader(error(24, "Modem reports bad line checksum")),
                 {kLoaderGo},
                 0},
        Scenario{"in_band_25",
                 "inband=25@1000",
                 kVerbose,
                 25,
                 verboseFailAtLoader(error(25, "Modem reports bad CRC")),
                 {kLoaderGo},
                 0},
        Scenario{"in_band_26",
                 "inband=26@1000",
                 kVerbose,
                 26,
                 verboseFailAtLoader(error(26, "Modem reports inter-gap timeout")),
                 {kLoaderGo},
                 0},
        Scenario{"in_band_27",
                 "inband=27@1000",
                 kVerbose,
                 27,
                 verboseFailAtLoader(error(27, "Modem reports block erase error")),
                 {kLoaderGo},
                 0},
        Scenario{"in_band_28",
                 "inband=28@1000",
                 kVerbose,
                 28,
                 verboseFailAtLoader(error(28, "Modem reports write error")),
                 {kLoaderGo},
                 0},
        Scenario{"in_band_29",
                 "inband=29@1000",
                 kVerbose,
                 29,
                 verboseFailAtLoader(error(29, "Modem reports bad programming voltage")),
                 {kLoaderGo},
                 0},
        Scenario{"in_band_26_during_a_stall",
                 "xoffhold=1000,inband=26@1000,inbanddelay=2000",
                 kVerbose,
                 26,
                 verboseFailAtLoader(error(26, "Modem reports inter-gap timeout")),
                 {kLoaderGo},
                 0},
        Scenario{"in_band_zero_is_unexpected",
                 "inband=0@1000",
                 kVerbose,
                 32,
                 verboseFailAtLoader(kUnknown),
                 {kLoaderGo},
                 0},
        Scenario{"in_band_20_is_unexpected",
                 "inband=20@1000",
                 kVerbose,
                 32,
                 verboseFailAtLoader(kUnknown),
                 {kLoaderGo},
                 0},
        Scenario{"in_band_24_in_the_modem_code",
                 "stage=2,inband=24@100000",
                 kQuiet,
                 24,
                 kLooking + kWaitingReset + kLooking + error(24, "Modem reports bad line checksum"),
                 {kLoaderGo, kModemCodeGo},
                 1},
        Scenario{"xoff_held_past_the_stall_time_out",
                 "xoffhold=1000",
                 kVerbose,
                 13,
                 verboseFailAtLoader(error(13, "Modem not responding")),
                 {kLoaderGo},
                 0},
        Scenario{"slow_flash_paced_by_xoff_and_xon",
                 "flashrate=3000",
                 kQuiet,
                 0,
                 kLooking + kWaitingReset + kLooking + kSuccess,
                 {kLoaderGo, kModemCodeGo},
                 2},
        Scenario{"verdict_25",
                 "verdict=25",
                 kVerbose,
                 25,
                 verbose(kLooking + kErasing + kSendingLoader + kCalculating,
                         error(25, "Modem reports bad CRC")),
                 {kLoaderGo},
                 1},
        Scenario{"verdict_0x90",
                 "verdict=0x90",
                 kVerbose,
                 144,
                 verbose(kLooking + kErasing + kSendingLoader + kCalculating, kUnknown),
                 {kLoaderGo},
                 1},
        Scenario{"no_verdict",
                 "verdict=none",
                 kVerbose,
                 13,
                 verbose(kLooking + kErasing + kSendingLoader + kCalculating,
                         error(13, "Modem not responding")),
                 {kLoaderGo},
                 1},
        Scenario{"modem_code_verdict_25",
                 "stage=2,verdict=25",
                 kVerbose,
                 25,
                 verbose(verboseStages(), error(25, "Modem reports bad CRC")),
                 {kLoaderGo, kModemCodeGo},
                 2},
        Scenario{"never_restarts",
                 "norestart",
                 kQuiet,
                 15,
                 kLooking + kWaitingReset + kLooking + error(15, "Handshake failed"),
                 {kLoaderGo},
                 1},
        Scenario{"no_erase_report",
                 "noerase",
                 kQuiet,
                 13,
                 kLooking + error(13, "Modem not responding"),
                 {kLoaderGo},
                 0},
        Scenario{"flood_ahead_of_the_ack",
                 "flood=5000",
                 kQuiet,
                 0,
                 kLooking + kWaitingReset + kLooking + kSuccess,
                 {kLoaderGo, kModemCodeGo},
                 2}),
    fwxtest::caseName);

}  // namespace
}  // namespace scenario
