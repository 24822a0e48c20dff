// Batch runs of fwx-station against simulated modems on ptys, in real time: units that succeed
// and fail in each of the ways a modem can, the records of each, the plain log, retries, and
// settings that stop the station before anything is flashed.
#include "station_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_fd.h"
#include "machines/host/posix/pty_pair.h"
#include "support/standalone_modem.h"

namespace {

using json = nlohmann::ordered_json;
using stationrun::kQuick;
using stationrun::linesWith;
using stationrun::modem;
using stationrun::StationRun;

// The JSON lines of a log, by slot.
std::map<std::string, std::vector<json>> recordsBySlot(const std::string& path) {
    // Records of one slot keep their order in the file, so index 0 is the first attempt. A line
    // that is not JSON throws and fails the test; a file that cannot be opened gives an empty map,
    // which the callers' size checks or at() then report.
    std::map<std::string, std::vector<json>> records;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const json record = json::parse(line);
        records[record["slot"].get<std::string>()].push_back(record);
    }
    return records;
}

// True if the newline is the only control character, which rules out carriage returns and the
// escape sequences of a live display.
bool onlyPlainText(const std::string& text) {
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n') || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

TEST(StationRun, a_batch_of_mixed_outcomes_records_each_unit_and_ends_1_listing_the_failed) {
    // The order matters: the checks below take row 0 as the unit that succeeds and row 4 as the
    // one killed, and modems[i] belongs to units[i].
    const struct {
        const char* slot;
        std::string options;
        int exitCode;
        const char* text;
    } units[] = {
        {"OK1", kQuick, 0, "Modem reports successful download!"},
        {"REFUSED", kQuick + ",platform=7", 16, "ERROR(16) Modem platform not compatible with FWX"},
        {"INBAND", kQuick + ",stage=2,inband=25@1000", 25, "ERROR(25) Modem reports bad CRC"},
        {"SILENT", "silence", 15, "ERROR(15) Handshake failed"},
        // Killed mid-stream: its pty goes with it, as an unplugged adapter's device does.
        {"KILLED", kQuick + ",flashrate=3000", 13, "ERROR(13) Modem not responding"},
    };
    // Declared before the station, which keeps a reference to the folder and reads its output
    // files from it.
    fwxtest::ScratchFolder folder("station-batch");
    std::vector<std::unique_ptr<hostrun::StandaloneModem>> modems;
    std::vector<std::string> arguments = {"--log",     "units.jsonl",   "--csv",
                                          "units.csv", "--keep-output", "kept"};
    for (const auto& unit : units) {
        modems.push_back(modem(unit.options, unit.slot));
        // An empty path would make the argument "OK1=", a slot without a device, and the whole
        // batch would be refused.
        ASSERT_FALSE(modems.back()->pty.empty());
        arguments.push_back(std::string(unit.slot) + "=" + modems.back()->pty);
    }
    arguments.insert(arguments.end(), {"--", "/b=115200"});
    StationRun station(folder, arguments);
    // The kill has to land while the modem code is being sent. Waiting for this state first makes
    // the pause below count from there and not from the start of the run.
    ASSERT_TRUE(station.waitForOutput("KILLED " + modems[4]->pty + ": flashing the modem code"))
        << station.outSoFar();
    // At 3000 bytes a second the 23144 bytes take about 7.7 seconds, so about 6000 have gone after
    // two, and the slower rate leaves plenty still to send.
    std::this_thread::sleep_for(std::chrono::seconds(2));  // a quarter of the modem code
    modems[4]->process.kill();
    const stationrun::Outcome run = station.finish();
    // One failed unit is enough for exit code 1. The failures are reported on standard output, so
    // standard error stays empty.
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(onlyPlainText(run.out)) << run.out;

    // The plain log: one line per state change of each slot, and the failed ones at the end.
    const std::vector<std::string> ok = linesWith(run.out, " OK1 ");
    ASSERT_EQ(ok.size(), 4u) << run.out;
    EXPECT_NE(ok[0].find("OK1 " + modems[0]->pty + ": waking the modem"), std::string::npos);
    EXPECT_NE(ok[1].find(": flashing the loader"), std::string::npos);
    EXPECT_NE(ok[2].find(": flashing the modem code"), std::string::npos);
    EXPECT_NE(ok[3].find(": OK in 0:"), std::string::npos);
    // The time of day is real, so only its shape can be checked.
    EXPECT_TRUE(std::regex_search(ok[0], std::regex("^\\d\\d:\\d\\d:\\d\\d OK1 "))) << ok[0];
    EXPECT_NE(run.out.find("fwx-station: 1 OK, 4 failed in "), std::string::npos) << run.out;
    // The closing list gives how far the lost unit got instead of an error text, so it is checked
    // apart from the other failures.
    EXPECT_NE(run.out.find("  KILLED " + modems[4]->pty + ": gone mid-download: at modem code "),
              std::string::npos)
        << run.out;
    // Runs over rows 1 to 3 only: row 0 succeeded and row 4 has the different line checked above.
    for (size_t i = 1; i + 1 < std::size(units); ++i) {
        const std::string failed = "  " + std::string(units[i].slot) + " " + modems[i]->pty +
                                   ": FAILED: " + units[i].text + "\n";
        EXPECT_NE(run.out.find(failed), std::string::npos) << failed << run.out;
    }

    // One JSON line per unit, field by field.
    const auto records = recordsBySlot(folder.file("units.jsonl"));
    // Five keys show that every slot was recorded; the size check inside the loop shows that none
    // was recorded twice.
    ASSERT_EQ(records.size(), std::size(units));
    for (size_t i = 0; i < std::size(units); ++i) {
        SCOPED_TRACE(units[i].slot);
        const std::vector<json>& of = records.at(units[i].slot);
        ASSERT_EQ(of.size(), 1u);
        const json& record = of[0];
        EXPECT_EQ(record["device"], modems[i]->pty);
        EXPECT_TRUE(record["usb_serial"].is_null()) << "a pty has no USB adapter";
        EXPECT_EQ(record["attempt"], 1);
        EXPECT_EQ(record["retried"], false);
        EXPECT_TRUE(std::regex_match(record["started"].get<std::string>(),
                                     std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")))
            << record["started"];
        EXPECT_GT(record["seconds"].get<double>(), 0.5);
        // The result says more than the exit code: the killed unit ends with 13, a line error, but
        // is recorded as "gone" and not as "failed".
        EXPECT_EQ(record["result"], i == 0 ? "ok" : i == 4 ? "gone" : "failed");
        EXPECT_EQ(record["exit_code"], units[i].exitCode);
        EXPECT_EQ(record["status_text"], units[i].text);
        // The run's summary is nested in the station's record. Exit code and device stand in both
        // and have to agree, which would show a summary attached to the wrong unit.
        const json& summary = record["summary"];
        EXPECT_EQ(summary["exit_code"], units[i].exitCode);
        EXPECT_EQ(summary["device"], modems[i]->pty);
    }
    // Stage 0 is the loader and stage 1 the modem code, each with its full size since this unit
    // ran to the end.
    const json& done = records.at("OK1")[0]["summary"];
    EXPECT_EQ(done["stages"][0]["bytes"], 1343);
    EXPECT_EQ(done["stages"][1]["bytes"], 23144);
    EXPECT_EQ(done["modem"]["platform"], "0x0D");
    // The platform=7 given to this modem comes back here, so what the modem said about itself is
    // recorded even when it is refused.
    EXPECT_EQ(records.at("REFUSED")[0]["summary"]["modem"]["platform"], "0x07");

    // The same as CSV rows under one header.
    const std::vector<std::string> rows =
        linesWith(hostrun::readFile(folder.file("units.csv")), ",");
    // One header and five units. The search for a comma also drops lines without fields.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].rfind("slot,device,usb_serial,attempt,started,seconds,result,exit_code,", 0),
              0u);
    std::string allRows;
    for (size_t i = 1; i < rows.size(); ++i) {
        allRows += rows[i] + "\n";
    }
    // The row is looked up by its slot because units run side by side and may end in any order.
    const std::vector<std::string> okRow = linesWith(allRows, "OK1,");
    ASSERT_EQ(okRow.size(), 1u);
    EXPECT_NE(okRow[0].find(",ok,0,Modem reports successful download!,"), std::string::npos)
        << okRow[0];
    EXPECT_NE(okRow[0].find(",0xD466,0xE2,0x0D,1343,"), std::string::npos) << okRow[0];

    // Each unit's own output, kept for its post-mortem.
    size_t kept = 0;
    // The folder was given as plain "kept" and is found here because the scratch folder is the
    // station's working folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("kept"))) {
        ++kept;
        const std::string text = hostrun::readFile(entry.path());
        // Only the start of the file name is relied on: the slot and a hyphen.
        if (entry.path().filename().string().rfind("INBAND-", 0) == 0) {
            EXPECT_NE(text.find("ERROR(25) Modem reports bad CRC"), std::string::npos) << text;
            // Together with the error text above, this shows that the kept file holds both the
            // flashing program's words and fwx's progress lines.
            EXPECT_NE(text.find("fwx: modem code: "), std::string::npos) << text;
        }
    }
    // Output is kept for the successful unit too, and with no retries each unit leaves one file.
    EXPECT_EQ(kept, std::size(units));
    for (auto& m : modems) {
        m->stop();
    }
}

TEST(StationRun, a_line_error_is_run_again_and_each_attempt_recorded) {
    fwxtest::ScratchFolder folder("station-retry");
    // The modem reports error 24 on the second attempt as well, so the single retry is used up and
    // the unit still fails. One retry means two runs in all.
    auto checksum = modem(kQuick + ",stage=2,inband=24@1000", "retry");
    ASSERT_FALSE(checksum->pty.empty());
    StationRun station(folder, {"--retries", "1", "--log", "units.jsonl", "R1=" + checksum->pty,
                                "--", "/b=115200"});
    const stationrun::Outcome run = station.finish();
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(linesWith(run.out, "R1 " + checksum->pty + ": retrying: ERROR(24)").size(), 1u)
        << run.out;
    const auto records = recordsBySlot(folder.file("units.jsonl"));
    ASSERT_EQ(records.at("R1").size(), 2u);
    EXPECT_EQ(records.at("R1")[0]["attempt"], 1);
    // This flag says that another attempt follows, not that this one is a repeat: it is true on
    // attempt 1 and false on attempt 2, the last.
    EXPECT_EQ(records.at("R1")[0]["retried"], true);
    EXPECT_EQ(records.at("R1")[1]["attempt"], 2);
    EXPECT_EQ(records.at("R1")[1]["retried"], false);
    EXPECT_EQ(records.at("R1")[1]["exit_code"], 24);
    checksum->stop();
}

TEST(StationRun, a_setting_that_cannot_be_used_stops_it_with_one_line_before_anything_is_flashed) {
    fwxtest::ScratchFolder folder("station-bad");
    auto pty = host::PtyPair::create(115200);
    ASSERT_TRUE(pty);
    const std::string tty = (*pty)->slavePath();
    auto other = host::PtyPair::create(115200);
    ASSERT_TRUE(other);
    const std::string held = (*other)->slavePath();
    // Closing the descriptor would release the lock, so the holder lives until the end of the test
    // and the device stays in use for every case.
    const fwx::UniqueFd holder(::open(held.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    std::filesystem::create_directories(folder.file("fwx"));
    std::ofstream(folder.file("fwx/station.conf"))
        << "# bench\nslot A1 = " << tty << "\nA2 " << tty << "\n";
    // A second name for the free device: the two paths differ as text, so the clash shows only
    // when both are followed to the device.
    std::filesystem::create_symlink(tty, folder.file("also"));

    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {"named_twice", {"A=" + tty, "A=" + held}, "slot A is named twice"},
        {"one_device_twice",
         {"A=" + tty, "B=" + folder.file("also")},
         "slots A and B are the same device"},
        {"not_a_tty", {"A=/dev/null"}, "slot A: /dev/null is not a terminal device"},
        {"missing",
         {"A=" + folder.file("none")},
         "slot A: " + folder.file("none") + " does not exist"},
        {"held", {"A=" + held}, "slot A: " + held + " is in use by process "},
        {"station_file_line", {}, "station.conf:3: expected slot NAME = DEVICE"},
        {"log_not_writable",
         {"--log", folder.file("no/units.jsonl"), "A=" + tty},
         "--log " + folder.file("no/units.jsonl") + ": No such file or directory"},
        {"bad_switch",
         {"A=" + tty, "--", "/b=1234"},
         "refuses the switches /b=1234: ERROR(07) Unsupported bit rate"},
        {"bad_option", {"--retries=x", "A=" + tty}, "--retries x: a number from 0 to 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationRun station(folder, c.arguments);
        const stationrun::Outcome run = station.finish(60);
        EXPECT_EQ(run.exitCode, 64);
        // A unit that starts puts a "waking the modem" line on standard output, so an empty output
        // shows that no slot got that far.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(linesWith(run.err, "fwx-station: ").size(), 1u) << run.err;
        // Only a part of the line is compared, since some messages go on with details such as a
        // process number.
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
    }
    // Every device's problem is said, each on its line.
    StationRun both(folder, {"A=/dev/null", "B=" + held});
    const stationrun::Outcome run = both.finish(60);
    EXPECT_EQ(run.exitCode, 64);
    // Faults of single devices are gathered before the station stops, so the second slot's problem
    // is not hidden behind the first.
    EXPECT_EQ(linesWith(run.err, "fwx-station: slot ").size(), 2u) << run.err;
}

}  // namespace
