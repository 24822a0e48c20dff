// Whole runs against a simulated modem with a random mix of faults at a random rate: every
// run ends with a status of the catalogue, puts the machine back, and reports success only
// when the modem holds both payloads intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/pc/dos.h"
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
        for (const uint8_t v : {uint8_t{0x1C}, uint8_t{0x09}, uint8_t{0x0B}}) {
            EXPECT_EQ(rig.pc().vector(v), rig.vectorBefore(v)) << "vector " << int{v};
        }
        EXPECT_NE(rig.pc().imr() & 0x08, 0u);
        EXPECT_TRUE(rig.pc().machine().dos().breakFlag());
        if (code == 0) {
            ++succeeded;
            EXPECT_EQ(rig.seen().flashMatched[0], std::vector<bool>{true});
            EXPECT_EQ(rig.seen().flashMatched[1], std::vector<bool>{true});
        }
    }
    EXPECT_GT(succeeded, 0);  // the mix leaves some runs whole
    EXPECT_LT(succeeded, 24);
}

}  // namespace
}  // namespace scenario
