// fwx-station.exe under wine: its units are the short payload's fwx.exe, each on a COM port
// that the Windows build's wine prefix maps to a simulated modem's pty, in real time. The
// Windows build's ctest runs this with the prefix, its wine.sh and both executables in the
// environment; without them it skips.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/fwx_process.h"
#include "support/standalone_modem.h"

namespace {

namespace fs = std::filesystem;

// An unset variable and one set to nothing both come back as an empty string, so a caller only has
// to test for empty.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A Linux path as wine's drive Z: names it.
std::string onDriveZ(const std::string& path) {
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        c = c == '/' ? '\\' : c;
    }
    return windows;
}

// Fixture that ties COM port names to ptys by symbolic links in the prefix's dosdevices folder.
// mapPort() records each link it makes and TearDown() removes them, so that no test finds
// another's ports. station() runs the program to its end; a test that has to act during the run
// starts its own process from the accessors.
class WineStation : public testing::Test {
  protected:
    void SetUp() override {
        wineSh_ = variable("FWX_WINE_SH");
        prefix_ = variable("FWX_WINE_PREFIX");
        fwxExe_ = variable("FWX_WINDOWS_FWX");
        stationExe_ = variable("FWX_WINDOWS_STATION");
        // One missing variable is enough to skip. The skip keeps the test body from running, but
        // gtest still calls TearDown(), which then finds links_ empty.
        if (wineSh_.empty() || prefix_.empty() || fwxExe_.empty() || stationExe_.empty()) {
            GTEST_SKIP() << "runs under the Windows build's ctest (FWX_WINE_SH, FWX_WINE_PREFIX, "
                            "FWX_WINDOWS_FWX, FWX_WINDOWS_STATION)";
        }
    }
    void TearDown() override {
        for (const std::string& link : links_) {
            // With an error_code the removal does not throw, so a link that unmapPort() already
            // took away does no harm here.
            std::error_code ignored;
            fs::remove(link, ignored);
        }
    }

    const std::string& wineSh() const { return wineSh_; }
    const std::string& prefix() const { return prefix_; }
    const std::string& fwxExe() const { return fwxExe_; }
    const std::string& stationExe() const { return stationExe_; }

    // Removes the link itself, not the pty it leads to, so the modem keeps running while its port
    // vanishes from wine.
    void unmapPort(int number) {
        std::error_code ignored;
        fs::remove(prefix_ + "/dosdevices/com" + std::to_string(number), ignored);
    }

    // Maps the prefix's COM port `number` to `pty`.
    void mapPort(int number, const std::string& pty) {
        const std::string link = prefix_ + "/dosdevices/com" + std::to_string(number);
        std::error_code ignored;
        // create_symlink fails on a name that exists, so a link left in the prefix has to go
        // first. Creating the new one may throw, which fails the test.
        fs::remove(link, ignored);
        fs::create_symlink(pty, link);
        links_.push_back(link);
    }

    hostrun::FwxOutcome station(const std::vector<std::string>& arguments) {
        std::vector<std::string> words = {"--fwx", onDriveZ(fwxExe_)};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // The variable has to reach the fwx.exe of each unit through the station: with a test
        // image, fwx.exe refuses a COM port without it and exits with 64.
        hostrun::FwxProcess run(
            hostrun::FwxProcess::Program{{wineSh_, prefix_, "run", stationExe_}, ""}, words,
            {{"FWX_ALLOW_TEST_IMAGE", "1"}});
        return run.finish(120);
    }

  private:
    std::string wineSh_;
    std::string prefix_;
    std::string fwxExe_;
    std::string stationExe_;
    std::vector<std::string> links_;
};

TEST_F(WineStation, flashes_its_com_ports_each_by_its_own_fwx_and_records_them) {
    const std::string quick = "erasetime=100,verifytime=50,restartdelay=100,bootdelay=100";
    hostrun::StandaloneModem good(quick, "wine-station-ok", hostrun::Payload::Short);
    // platform=7 makes fwx refuse this modem with status 16, so one run has both a good and a
    // failed unit.
    hostrun::StandaloneModem refusing(quick + ",platform=7", "wine-station-refused",
                                      hostrun::Payload::Short);
    ASSERT_FALSE(good.pty.empty());
    ASSERT_FALSE(refusing.pty.empty());
    mapPort(7, good.pty);
    mapPort(8, refusing.pty);
    fwxtest::ScratchFolder folder("wine-station");
    // Covers both ways to name a slot: A7=COM7 gives the name, while the bare device path \\.\COM8
    // gets the name COM8. What follows -- is a switch of fwx.exe.
    const hostrun::FwxOutcome run = station({"--log", onDriveZ(folder.file("units.jsonl")),
                                             "A7=COM7", "\\\\.\\COM8", "--", "/b=115200"});
    // One failed unit makes the station exit with 1; the unit's own 16 shows in its output line
    // and its log record.
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(" A7 COM7: OK in "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" COM8 \\\\.\\COM8: FAILED: ERROR(16) Modem platform not compatible"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("fwx-station: 1 OK, 1 failed in "), std::string::npos) << run.out;
    std::vector<std::string> results;
    std::istringstream log(hostrun::readFile(folder.file("units.jsonl")));
    for (std::string line; std::getline(log, line);) {
        const nlohmann::json record = nlohmann::json::parse(line);
        results.push_back(record["slot"].get<std::string>() + " " +
                          record["result"].get<std::string>() + " " +
                          std::to_string(record["exit_code"].get<int>()));
    }
    // Sorted so that the check does not depend on which unit's record was written first.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<std::string>{"A7 ok 0", "COM8 failed 16"}));
    good.stop();
    refusing.stop();
}

TEST_F(WineStation, watch_mode_flashes_a_port_that_appears_until_ctrl_c) {
    hostrun::StandaloneModem modem("erasetime=100,verifytime=50,restartdelay=100,bootdelay=100",
                                   "wine-station-watch", hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    fwxtest::ScratchFolder folder("wine-station-watch");
    const std::string out = folder.file("out");
    // Started directly because station() returns only once the run is over, and here the port must
    // come and go during it. Output goes to a file that can be read meanwhile.
    fwxtest::ChildProcess station(
        fwxtest::Command(wineSh(), {prefix(), "run", stationExe(), "--fwx", onDriveZ(fwxExe()),
                                    "--watch", "W9=COM9", "--", "/b=115200"})
            .set("FWX_ALLOW_TEST_IMAGE", "1")
            .file(STDIN_FILENO, "/dev/null")
            .file(STDOUT_FILENO, out)
            .file(STDERR_FILENO, folder.file("err")));
    // Looks up to 600 times, 100 ms apart, so for about 60 seconds. It searches the whole output
    // each time, so text written before the call counts too.
    const auto waitFor = [&](const std::string& text) {
        for (int tries = 0; tries < 600; ++tries) {
            if (hostrun::readFile(out).find(text) != std::string::npos) {
                return true;
            }
            usleep(100'000);
        }
        return false;
    };
    // Gives the station time to start while COM9 is absent. Mapped too early, the port would be
    // there at the first look, and its appearance would go untested.
    usleep(1'500'000);
    mapPort(9, modem.pty);
    ASSERT_TRUE(waitFor(" W9 COM9: OK in ")) << hostrun::readFile(out);
    unmapPort(9);
    // Waiting for this line before the signal shows that the station noticed the port leave and
    // kept the unit's last result.
    ASSERT_TRUE(waitFor(" W9 COM9: waiting for a unit: last OK")) << hostrun::readFile(out);
    // wine gives the station's console a Ctrl-C for the signal.
    station.signal(SIGINT);
    const auto ending = station.wait(std::chrono::seconds(30));
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(ending->code(), 0) << hostrun::readFile(out) << hostrun::readFile(folder.file("err"));
    EXPECT_NE(hostrun::readFile(out).find("fwx-station: 1 OK, 0 failed in "), std::string::npos);
    modem.stop();
}

TEST_F(WineStation, a_slot_that_is_no_com_port_or_not_there_stops_it_before_anything_is_flashed) {
    // Both slots are wrong in different ways, and both messages are expected from one run, so the
    // station must not stop at the first bad slot. A2 relies on the prefix having no COM9.
    const hostrun::FwxOutcome run = station({"A1=/dev/ttyS0", "A2=COM9"});
    EXPECT_EQ(run.exitCode, 64) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("fwx-station: slot A1: /dev/ttyS0 is not a COM port"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("fwx-station: slot A2: COM9 does not exist"), std::string::npos)
        << run.err;
}

}  // namespace
