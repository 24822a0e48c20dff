// Stopping fwx-station while units are flashed: the first Ctrl-C (or SIGTERM) starts nothing
// new and lets every running download finish; the second says what would be cut and asks; only
// a third, after the question, cuts. In real time against modems on ptys whose slow flash
// stretches the modem code's stream to some ten seconds.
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

using stationrun::kQuick;
using stationrun::linesWith;
using stationrun::StationRun;

void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

struct Bench {
    fwxtest::ScratchFolder folder{"station-stop"};
    std::vector<std::unique_ptr<hostrun::StandaloneModem>> modems;
    std::vector<std::string> arguments = {"--log", "units.jsonl"};

    Bench() {
        for (const char* slot : {"S1", "S2"}) {
            modems.push_back(std::make_unique<hostrun::StandaloneModem>(
                kQuick + ",flashrate=4000", std::string("stop-") + slot, hostrun::Payload::Short));
            arguments.push_back(std::string(slot) + "=" + modems.back()->pty);
        }
        arguments.insert(arguments.end(), {"--", "/b=115200"});
    }
    bool ready() const { return !modems[0]->pty.empty() && !modems[1]->pty.empty(); }
    // Waits up to `seconds` for `count` summaries of fwx's runs, whole, in the station's
    // folder for them (in its TMPDIR, the bench's folder).
    bool waitForSummaries(size_t count, double seconds) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            size_t whole = 0;
            for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
                if (entry.path().filename().string().rfind("fwx-station-", 0) != 0) {
                    continue;
                }
                for (const auto& file : std::filesystem::directory_iterator(entry.path())) {
                    whole += nlohmann::json::accept(hostrun::readFile(file.path().string()));
                }
            }
            if (whole >= count) {
                return true;
            }
            pause(0.1);
        }
        return false;
    }
    std::vector<nlohmann::json> records() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(folder.file("units.jsonl"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }
};

TEST(StationStop, one_or_two_stops_let_every_running_download_finish) {
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const int stops : {1, 2}) {
            SCOPED_TRACE(std::to_string(stops) + " of signal " + std::to_string(signal));
            Bench bench;
            ASSERT_TRUE(bench.ready());
            StationRun station(bench.folder, bench.arguments);
            ASSERT_TRUE(
                station.waitForOutput("S2 " + bench.modems[1]->pty + ": flashing the modem code"))
                << station.outSoFar();
            station.signal(signal);
            ASSERT_TRUE(
                station.waitForOutput("Stopping: no new unit starts; 2 still running "
                                      "(S1, S2); Ctrl-C again to cut them"));
            if (stops == 2) {
                pause(0.3);
                station.signal(signal);
                ASSERT_TRUE(
                    station.waitForOutput("Ctrl-C once more within 10 s cuts S1 (modem code "))
                    << station.outSoFar();
            }
            const stationrun::Outcome run = station.finish();
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            EXPECT_EQ(linesWith(run.out, ": OK in ").size(), 2u) << run.out;
            EXPECT_NE(run.out.find("fwx-station: 2 OK, 0 failed in "), std::string::npos)
                << run.out;
            for (const nlohmann::json& record : bench.records()) {
                EXPECT_EQ(record["result"], "ok") << record.dump(1);
            }
        }
    }
}

TEST(StationStop, a_third_stop_after_the_question_cuts_the_running_units) {
    Bench bench;
    ASSERT_TRUE(bench.ready());
    StationRun station(bench.folder, bench.arguments);
    ASSERT_TRUE(station.waitForOutput("S2 " + bench.modems[1]->pty + ": flashing the modem code"))
        << station.outSoFar();
    station.signal(SIGINT);
    ASSERT_TRUE(station.waitForOutput("Stopping: "));
    station.signal(SIGINT);
    ASSERT_TRUE(station.waitForOutput("Ctrl-C once more within 10 s cuts "));
    pause(0.7);
    const auto asked = std::chrono::steady_clock::now();
    station.signal(SIGINT);
    const stationrun::Outcome run = station.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(8))
        << "cut at once, not after the downloads";
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("Cutting 2 units"), std::string::npos) << run.out;
    EXPECT_EQ(linesWith(run.out, ": cut: at modem code ").size(), 4u)
        << "each slot's line and its line among the failed: " << run.out;
    const std::vector<nlohmann::json> records = bench.records();
    ASSERT_EQ(records.size(), 2u);
    for (const nlohmann::json& record : records) {
        EXPECT_EQ(record["result"], "cut");
    }
}

TEST(StationStop, a_unit_goes_on_to_the_end_of_its_download_when_the_station_is_killed) {
    Bench bench;
    ASSERT_TRUE(bench.ready());
    StationRun station(bench.folder, bench.arguments);
    ASSERT_TRUE(station.waitForOutput("S2 " + bench.modems[1]->pty + ": flashing the modem code"))
        << station.outSoFar();
    station.signal(SIGKILL);
    station.finish();
    // Each fwx has a session of its own, and its output nobody reads any more: it streams on
    // to the end of its download, and then writes its summary into the station's folder,
    // which nobody removes now. (The rest of the modem code at the flash's pace takes some
    // 6 s; the bound is for a unit that never ends.)
    EXPECT_TRUE(bench.waitForSummaries(2, 180));
    for (auto& modem : bench.modems) {
        const std::string report = modem->stop();
        EXPECT_NE(report.find("stage 2 flash matched: yes"), std::string::npos) << report;
    }
}

}  // namespace
