// Watch mode: a test folder of links stands for the device folder of a production line, whose
// links appear as units are plugged in and go as they are unplugged. In real time against
// modems on ptys.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "station_run.h"
#include "support/standalone_modem.h"

namespace {

namespace fs = std::filesystem;
using stationrun::kQuick;
using stationrun::linesWith;
using stationrun::modem;
using stationrun::StationRun;

// One station process runs through the whole test. Plugging in means making a link at one of two
// fixed paths, each time to a new modem's pty. The test waits for one unit's outcome before it
// plugs in the next, which fixes the order of the records compared at the end.
TEST(StationWatch, units_plugged_in_are_flashed_a_failed_one_waits_to_be_unplugged) {
    fwxtest::ScratchFolder folder("station-watch");
    fs::create_directories(folder.file("line"));
    const std::string w1 = folder.file("line/w1");
    const std::string w2 = folder.file("line/w2");
    StationRun station(
        folder, {"--watch", "--log", "units.jsonl", "W1=" + w1, "W2=" + w2, "--", "/b=115200"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(station.outSoFar(), "") << "nothing plugged in, nothing to say";

    auto first = modem(kQuick, "first");
    ASSERT_FALSE(first->pty.empty());
    fs::create_symlink(first->pty, w1);
    ASSERT_TRUE(station.waitForOutput("W1 " + w1 + ": OK in ")) << station.outSoFar();

    auto refusing = modem(kQuick + ",platform=7", "refusing");
    ASSERT_FALSE(refusing->pty.empty());
    fs::create_symlink(refusing->pty, w2);
    ASSERT_TRUE(station.waitForOutput("W2 " + w2 + ": FAILED: ERROR(16)")) << station.outSoFar();
    // Still plugged in: a unit that failed is not flashed again.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // The search covers all output so far, so a single waking line means a single attempt. It has
    // to come before the second unit goes into W2, which is woken too.
    EXPECT_EQ(linesWith(station.outSoFar(), "W2 " + w2 + ": waking the modem").size(), 1u);
    fs::remove(w2);
    // Seeing this line proves that the station noticed the empty slot. Without the wait, a quick
    // swap of links could pass for the failed unit still being plugged in.
    ASSERT_TRUE(station.waitForOutput("W2 " + w2 + ": waiting for a unit: last FAILED"))
        << station.outSoFar();
    auto second = modem(kQuick, "second");
    ASSERT_FALSE(second->pty.empty());
    fs::create_symlink(second->pty, w2);
    ASSERT_TRUE(station.waitForOutput("W2 " + w2 + ": OK in ")) << station.outSoFar();

    // Unplugged mid-download: the link goes and the line with it.
    fs::remove(w1);
    ASSERT_TRUE(station.waitForOutput("W1 " + w1 + ": waiting for a unit: last OK"))
        << station.outSoFar();
    auto slow = modem(kQuick + ",flashrate=3000", "slow");
    ASSERT_FALSE(slow->pty.empty());
    // Taken before the link is made: W1's first unit was flashed as well, and its old line could
    // otherwise end the wait below at once.
    const size_t replugged = station.mark();
    fs::create_symlink(slow->pty, w1);
    ASSERT_TRUE(station.waitForOutput("W1 " + w1 + ": flashing the modem code", 60, replugged))
        << station.outSoFar();
    // The link goes before the modem dies. The other way round, the station could meet a dead line
    // on a unit that still looks plugged in.
    fs::remove(w1);
    slow->process.kill();
    ASSERT_TRUE(station.waitForOutput("W1 " + w1 + ": gone mid-download: at modem code "))
        << station.outSoFar();

    station.signal(SIGINT);
    const stationrun::Outcome run = station.finish();
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // The two failures are the refused unit on W2 and the one pulled from W1, so a unit that is
    // gone counts as failed here although its record says "gone".
    EXPECT_NE(run.out.find("fwx-station: 2 OK, 2 failed in "), std::string::npos) << run.out;
    std::vector<std::string> results;
    std::ifstream in(folder.file("units.jsonl"));
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json record = nlohmann::json::parse(line);
        results.push_back(record["slot"].get<std::string>() + " " +
                          record["result"].get<std::string>());
    }
    EXPECT_EQ(results, (std::vector<std::string>{"W1 ok", "W2 failed", "W2 ok", "W1 gone"}));
}

}  // namespace
