// Whole runs against a simulated modem with a random mix of faults at a random rate: every
// run ends with a status of the catalogue, puts the machine back, and reports success only
// when the modem holds both payloads intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "expected_output.h"
#include "scenario_rig.h"

namespace scenario {
namespace {

const char* const kFaults[] = {"flood=3000",
                               "noack",
                               "echo=0x55",
                               "noecho",
                               "idbytes=2",
                               "erase2=27",
                               "noerase",
                               "inband=0x13@500",
                               "inband=25@3000",
                               "xoffhold=2000",
                               "verdict=none",
                               "verdict=29",
                               "biterrors=1e-6",
                               "rxbuffer=64,highwater=60,lowwater=10",
                               "norestart",
                               "echodelay=40",
                               "flashrate=3000",
                               "gap=50",
                               "stage=2,xoffhold=100,inbanddelay=500,inband=0x11@100"};
const char* const kRates[] = {"9600", "19200", "38400", "57600", "115200"};
// 0 for success, and every status a download can end with.
const std::vector<int> kDownloadOutcomes = {0, 13, 15, 16, 18, 24, 25, 26, 27, 28, 29, 32};

TEST(RandomFaults, every_run_ends_defined_restored_and_never_claims_a_wrong_flash) {
    int succeeded = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 random(seed);
        std::string options = "fast,seed=" + std::to_string(seed);
        const uint32_t faults = 1 + static_cast<uint32_t>(random() % 3);
        for (uint32_t i = 0; i < faults; ++i) {
            options += ",";
            options += kFaults[random() % std::size(kFaults)];
        }
        const std::string rate = kRates[random() % std::size(kRates)];
        SCOPED_TRACE(options + " /b=" + rate);

        ScenarioRig rig(options);
        const int code = rig.run({"/q", "/b=" + rate});
        EXPECT_NE(std::find(kDownloadOutcomes.begin(), kDownloadOutcomes.end(), code),
                  kDownloadOutcomes.end())
            << code;
        expectMachineRestored(rig, 3);
        if (code == 0) {
            ++succeeded;
            EXPECT_EQ(rig.seen().flashMatched[0], std::vector<bool>{true});
            EXPECT_EQ(rig.seen().flashMatched[1], std::vector<bool>{true});
        }
    }
    EXPECT_GT(succeeded, 0);  // the mix leaves some runs whole
    EXPECT_LT(succeeded, 24);
}

// Faults with random values (any ack, echo, identity, erase report, in-band byte or verdict)
// narrowed to one stage or both, with a script to play after a success.
// A run is made of waits that each have a bound (handshakes, erase reports, stalls, verdicts,
// the script's answers); a run that goes on much longer than their sum has hung.
constexpr pc::Picos kLongestRun = 15LL * 60 * pc::kPicosPerSecond;

class FaultMixer {
  public:
    explicit FaultMixer(uint64_t seed) : random_(seed) {}

    // One to three faults, each narrowed to one stage or left for both.
    std::string options() {
        std::string text;
        const int count = pick(1, 3);
        for (int i = 0; i < count; ++i) {
            text += (i == 0 ? "" : ",") + std::string(kStages[pick(0, 2)]) + "," + fault();
        }
        return text;
    }

  private:
    static constexpr const char* kStages[3] = {"stage=1", "stage=2", "stage=all"};

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::string number(int low, int high) { return std::to_string(pick(low, high)); }
    std::string anyByte() { return number(0, 255); }

    std::string fault() {
        switch (pick(0, 21)) {
            case 0:
                return "noack";
            case 1:
                return "ack=" + anyByte();
            case 2:
                return "flood=" + number(1, 6000);
            case 3:
                return "noecho";
            case 4:
                return "echo=" + anyByte();
            case 5:
                return "echodelay=" + number(0, 12000);
            case 6:
                return "country=" + anyByte();
            case 7:
                return "platform=" + anyByte();
            case 8:
                return "reserved=" + number(0, 2);
            case 9:
                return "idbytes=" + number(0, 4);
            case 10:
                return "erase1=" + anyByte();
            case 11:
                return "erase2=" + anyByte();
            case 12:
                return "noerase";
            case 13:
                return "inband=" + anyByte() + "@" + number(0, 330000) +
                       ",inbanddelay=" + number(0, 3000);
            case 14:
                return "xoffhold=" + number(0, 7000);
            case 15:
                return pick(0, 1) == 0 ? "verdict=none" : "verdict=" + verdictOtherThan20();
            case 16:
                return "flashrate=" + number(500, 40000);
            case 17:
                return "norestart";
            case 18:
                return "biterrors=" + std::to_string(pick(1, 40)) + "e-6,seed=" + number(1, 999);
            case 19:
                return "verifytime=" + number(0, 7000);
            case 20:
                return "restartdelay=" + number(0, 3000);
            default:
                return "erasetime=" + number(0, 5000);
        }
    }

    // A modem that claims success for a flash it has not checked would defeat the invariant
    // below; every other verdict is fair game.
    std::string verdictOtherThan20() {
        int v = pick(0, 254);
        if (v >= 20) {
            ++v;
        }
        return std::to_string(v);
    }

    std::mt19937_64 random_;
};

bool lastJudgementGood(const std::vector<bool>& judgements) {
    return !judgements.empty() && judgements.back();
}

TEST(RandomFaults,
     random_byte_values_in_either_stage_end_in_time_and_succeed_only_when_it_says_so) {
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        FaultMixer mixer(seed);
        const std::string options = mixer.options();
        SCOPED_TRACE(options);
        ScenarioRig rig(options);
        rig.pc().writeFile("tvk.cfg", "ATZ\nAT&F\n");
        const int code = rig.run({seed % 2 == 0 ? "/q" : "/p"});

        EXPECT_LT(rig.endedAt(), kLongestRun);
        EXPECT_GE(code, 0);
        EXPECT_LE(code, 255);
        const std::string& out = rig.pc().stdoutBytes();
        const bool reportedSuccess =
            out.size() >= kSuccess.size() &&
            out.compare(out.size() - kSuccess.size(), kSuccess.size(), kSuccess) == 0;
        EXPECT_EQ(reportedSuccess, code == 0);
        if (code == 0) {
            EXPECT_TRUE(lastJudgementGood(rig.seen().flashMatched[0]));
            EXPECT_TRUE(lastJudgementGood(rig.seen().flashMatched[1]));
        }
        expectMachineRestored(rig, 3);
    }
}

}  // namespace
}  // namespace scenario
