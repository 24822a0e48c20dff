// Whole runs of the Windows fwx.exe under wine against the standalone modem, in real time: the
// modem serves a pty, and the Windows build's wine prefix maps it as COM5, so that fwx.exe
// drives it through the Win32 serial calls (the rate it sets through the DCB is the pty's
// speed, at which the modem listens). The Windows build's ctest runs this with the prefix,
// its wine.sh and the fwx.exe of the short payload in the environment; without them it skips.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scenarios/expected_output.h"
#include "support/fwx_process.h"
#include "support/standalone_modem.h"

namespace {

using Modem = hostrun::StandaloneModem;
using Outcome = hostrun::FwxOutcome;

// Erase, verify and restart take little time, so that a run is mostly its streams.
const std::string kQuick = "erasetime=100,verifytime=50,restartdelay=100,bootdelay=100";

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

class WineRun : public testing::Test {
  protected:
    void SetUp() override {
        wineSh_ = variable("FWX_WINE_SH");
        prefix_ = variable("FWX_WINE_PREFIX");
        fwxExe_ = variable("FWX_WINDOWS_FWX");
        if (wineSh_.empty() || prefix_.empty() || fwxExe_.empty()) {
            GTEST_SKIP() << "runs under the Windows build's ctest (FWX_WINE_SH, FWX_WINE_PREFIX, "
                            "FWX_WINDOWS_FWX)";
        }
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(comLink(), ignored);
    }

    // fwx.exe with COM2 on `pty` (as the prefix's COM5), in `folder` when given, with our
    // descriptor `input` as its standard input when given, and the variables `more`;
    // finish() waits for it.
    hostrun::FwxProcess start(const std::string& pty, const std::vector<std::string>& arguments,
                              const std::string& folder = "", int input = -1,
                              const hostrun::Variables& more = {}) {
        std::error_code ignored;
        std::filesystem::remove(comLink(), ignored);
        std::filesystem::create_symlink(pty, comLink());
        hostrun::Variables variables{{"FWX_COM2", "COM5"}};
        variables.insert(variables.end(), more.begin(), more.end());
        return hostrun::FwxProcess(
            hostrun::FwxProcess::Program{{wineSh_, prefix_, "run", fwxExe_}, folder, input},
            arguments, variables);
    }

    const std::string& prefix() const { return prefix_; }
    const std::string& wineSh() const { return wineSh_; }
    const std::string& fwxExe() const { return fwxExe_; }

  private:
    std::string comLink() const { return prefix_ + "/dosdevices/com5"; }

    std::string wineSh_;
    std::string prefix_;
    std::string fwxExe_;
};

TEST_F(WineRun, downloads_both_stages_with_the_rate_switched_through_the_dcb) {
    // Quiet at 115200, and verbose at the 57600 the modem wakes at.
    struct Case {
        std::vector<std::string> switches;
        std::string out;
    };
    const Case cases[] = {
        {{"/q", "/b=115200"},
         scenario::kLooking + scenario::kWaitingReset + scenario::kLooking + scenario::kSuccess},
        {{"/p", "/b=57600"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches.front());
        Modem modem(kQuick, "wine", hostrun::Payload::Short);
        ASSERT_FALSE(modem.pty.empty());
        const Outcome run = start(modem.pty, c.switches).finish();
        const std::string report = modem.stop();
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        if (!c.out.empty()) {
            EXPECT_EQ(run.out, c.out);
        } else {
            EXPECT_EQ(run.out.rfind(fwxtest::kBannerAndValidation, 0), 0u) << run.out;
            EXPECT_NE(run.out.find(scenario::kSuccess), std::string::npos) << run.out;
        }
        EXPECT_NE(report.find("stage 1 flash matched: yes"), std::string::npos) << report;
        EXPECT_NE(report.find("stage 2 flash matched: yes"), std::string::npos) << report;
        EXPECT_NE(report.find("bit errors: 0\n"), std::string::npos) << report;
        EXPECT_EQ(hostrun::reportNumber(report, "refusals received"), 0) << report;
    }
}

TEST_F(WineRun, the_configuration_script_of_the_current_folder_reaches_the_modem_line_by_line) {
    fwxtest::ScratchFolder folder("wine-script");
    std::ofstream(folder.file("tvk.cfg"), std::ios::binary) << "ATZ\r\nAT&F\r\n";
    Modem modem(kQuick, "wine-script", hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    const Outcome run = start(modem.pty, {"/q", "/b=115200"}, folder.path()).finish();
    modem.stop();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The modem echoes each line with its CR and answers OK, down to the last line.
    EXPECT_EQ(run.out, scenario::kLooking + scenario::kWaitingReset + scenario::kLooking +
                           scenario::kScriptHeading + "ATZ\r\r\nOK\r\nAT&F\r\r\nOK\r\n" +
                           scenario::kSuccess);
}

TEST_F(WineRun, a_refused_modem_gets_the_refusal_byte_and_the_status_of_its_refusal) {
    struct Refusal {
        const char* options;
        int exitCode;
    };
    const Refusal refusals[] = {{"platform=7", 16}, {"country=1", 18}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.options);
        Modem modem(r.options, "wine-refusal", hostrun::Payload::Short);
        ASSERT_FALSE(modem.pty.empty());
        const Outcome run = start(modem.pty, {"/q", "/b=115200"}).finish();
        const std::string report = modem.stop();
        EXPECT_EQ(run.exitCode, r.exitCode) << run.out << run.err;
        EXPECT_EQ(run.out.rfind(scenario::kLooking, 0), 0u) << run.out;
        // The wake sequence, the sync byte and the refusal: nothing the program sent is lost.
        EXPECT_EQ(hostrun::reportNumber(report, "bytes received"), 12) << report;
        EXPECT_EQ(hostrun::reportNumber(report, "refusals received"), 1) << report;
    }
}

// Standard input a pipe, as in `echo N | fwx.exe` in a batch file: its keys answer the
// question, a key that comes late is still taken, and a pipe that ends is an N.
TEST_F(WineRun, keys_from_a_pipe_answer_the_question) {
    struct Case {
        const char* name;
        std::string early;  // written before fwx starts
        std::string late;   // written once the question is on standard output
        int exitCode;
    };
    const Case cases[] = {
        {"echo N", "N \r\n", "", 1},
        {"an empty pipe", "", "", 1},
        {"Y once asked", "", "Y", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Modem modem(kQuick, "wine-keys", hostrun::Payload::Short);
        ASSERT_FALSE(modem.pty.empty());
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        host::UniqueFd reader(ends[0]);
        host::UniqueFd writer(ends[1]);
        ASSERT_EQ(::write(writer.get(), c.early.data(), c.early.size()),
                  static_cast<ssize_t>(c.early.size()));
        hostrun::FwxProcess fwx = start(modem.pty, {"/b=115200"}, "", reader.get());
        reader.reset();
        if (c.late.empty()) {
            writer.reset();
        } else {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (fwx.outputSoFar().find("(Y/N) : ") == std::string::npos && !fwx.ended() &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_FALSE(fwx.ended()) << fwx.outputSoFar();
            ASSERT_EQ(::write(writer.get(), c.late.data(), c.late.size()),
                      static_cast<ssize_t>(c.late.size()));
        }
        const Outcome run = fwx.finish(90);
        modem.stop();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE(run.out.find("DOWNLOAD USING THESE SETTINGS? (Y/N) : "), std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find(scenario::kSuccess) != std::string::npos, c.exitCode == 0)
            << run.out;
    }
}

TEST_F(WineRun, a_modem_gone_mid_stream_is_said_once_and_the_run_ends_without_spinning) {
    Modem modem(kQuick, "wine-gone", hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    hostrun::FwxProcess fwx = start(modem.pty, {"--progress", "/q", "/b=115200"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fwx.errorsSoFar().find("fwx: modem code: 30%") == std::string::npos && !fwx.ended() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(fwx.ended()) << fwx.errorsSoFar();
    modem.process.signal(SIGTERM);
    const Outcome run = fwx.finish(90);
    modem.stop();
    EXPECT_EQ(run.exitCode, 13) << run.out << run.err;
    const std::string said = "fwx: COM5: the far end hung up";
    const size_t first = run.err.find(said);
    EXPECT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(said, first + 1), std::string::npos) << run.err;
    // A run that waits rather than polls takes far less than half a core.
    EXPECT_LT(run.cpuSeconds, 0.5 * run.seconds) << run.cpuSeconds << " s";
}

// A COM port that cannot work ends fwx.exe before the question with one line and exit 64: one
// the prefix has not got, and ones that are no serial port (a file, /dev/null).
TEST_F(WineRun, a_com_port_that_cannot_work_ends_fwx_exe_at_once) {
    fwxtest::ScratchFolder folder("wine-unusable");
    const std::string file = folder.file("not-a-port");
    std::ofstream(file) << "";
    struct Case {
        std::string device;  // what COM5 is linked to; empty: no COM port at all
        std::string says;
    };
    for (const Case& c :
         {Case{"", "COM2 is COM19 (FWX_COM2), which does not exist"},
          Case{file, "COM2 is COM5 (FWX_COM2), which is not a serial port"},
          Case{"/dev/null", "COM2 is COM5 (FWX_COM2), which is not a serial port"}}) {
        const Outcome run =
            c.device.empty()
                ? hostrun::FwxProcess(
                      hostrun::FwxProcess::Program{{wineSh(), prefix(), "run", fwxExe()}, ""},
                      {"/p"}, hostrun::Variables{{"FWX_COM2", "COM19"}})
                      .finish(60)
                : start(c.device, {"/p"}).finish(60);
        EXPECT_EQ(run.exitCode, 64) << run.err;
        EXPECT_EQ(run.out, "") << "the program never started";
        EXPECT_EQ(run.err, "fwx: " + c.says + "\n");
        EXPECT_LT(run.seconds, 5.0);
    }
}

// fwx.exe carries the build's test image: on a COM port (a pty behind it) without
// FWX_ALLOW_TEST_IMAGE=1 it stops before the program and the modem hears nothing; the
// simulated modem needs no allowing.
TEST_F(WineRun, the_test_image_is_refused_on_a_com_port_and_allowed_on_the_simulated_modem) {
    Modem modem(kQuick, "wine-test-image", hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    hostrun::FwxProcess refused = start(modem.pty, {"/q"}, "", -1, {{"FWX_ALLOW_TEST_IMAGE", ""}});
    const Outcome run = refused.finish(60);
    const std::string report = modem.stop();
    EXPECT_EQ(run.exitCode, 64) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "fwx: COM2 is COM5 (FWX_COM2), and this fwx carries a test image, not modem "
              "firmware: carry your firmware with fwx-pack, or build with FWX_LOADER_HEX and "
              "FWX_MODEM_CODE_HEX (FWX_ALLOW_TEST_IMAGE=1 allows a test modem)\n");
    EXPECT_NE(report.find("bytes received: 0\n"), std::string::npos) << report;

    const Outcome simulated =
        hostrun::FwxProcess(
            hostrun::FwxProcess::Program{{wineSh(), prefix(), "run", fwxExe()}, ""}, {"/q"},
            hostrun::Variables{{"FWX_COM2", "sim:fast"}, {"FWX_ALLOW_TEST_IMAGE", ""}})
            .finish(60);
    EXPECT_EQ(simulated.exitCode, 0) << simulated.err;
}

// fwx.exe with a COM port that fails the Win32 calls real drivers fail (fault_com_calls.h),
// with the errors a USB adapter that goes gives: one line naming the port and the step, a
// status a PC would come to, no spinning, and the port's speed put back where the port is
// still there. Each run has a COM port of its own (COM6 on), so they run at once.
TEST_F(WineRun, each_failing_com_call_is_one_line_and_the_run_ends_idle) {
    const std::string faulty = variable("FWX_WINDOWS_FWX_FAULTY");
    if (faulty.empty()) {
        GTEST_SKIP() << "needs FWX_WINDOWS_FWX_FAULTY";
    }
    const std::string hungUp = "the far end hung up (";
    const std::string lost = ": Input/output error); what is sent from now on is lost";
    const struct {
        const char* name;
        std::string faults;
        int exitCode;
        std::string says;  // after "fwx: COMn: "; empty: nothing said
        bool putBack;
    } cases[] = {
        {"in_use", "open:ERROR_ACCESS_DENIED", 15,
         "in use by another program; the port is treated as missing", true},
        {"vanished_before_the_open", "open:ERROR_BAD_COMMAND", 15,
         "cannot open: Bad command; the port is treated as missing", true},
        {"raw_refused", "state-set:ERROR_GEN_FAILURE", 15,
         "cannot set the line to raw 8N1 at 9600 bit/s: General failure; the port is treated as "
         "missing",
         true},
        {"vanished_reading", "read:ERROR_OPERATION_ABORTED@2", 15, hungUp + "reading" + lost,
         false},
        {"vanished_writing", "write:ERROR_BAD_COMMAND@50", 13, hungUp + "writing" + lost, false},
        {"vanished_writing_denied", "write:ERROR_ACCESS_DENIED@10", 13, hungUp + "writing" + lost,
         false},
        {"vanished_setting_the_speed", "state-set:ERROR_BAD_COMMAND@1", 15,
         hungUp + "setting 115200 bit/s" + lost, false},
        {"vanished_at_the_lines", "lines:ERROR_ACCESS_DENIED", 15, hungUp, false},
        {"speed_refused_once", "state-set:ERROR_INVALID_PARAMETERx1@1", 0,
         "cannot set (Invalid parameter) divisor 1 (115200 bit/s); it stays at 9600 bit/s", true},
        {"no_modem_lines", "lines:ERROR_NOT_SUPPORTED", 0, "", true},
    };
    struct Run {
        std::unique_ptr<Modem> modem;
        std::string port;
        std::string link;
        speed_t before = B0;
        std::unique_ptr<hostrun::FwxProcess> fwx;
    };
    const auto speedOf = [](const std::string& pty) {
        termios modes{};
        const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const bool read = fd >= 0 && tcgetattr(fd, &modes) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return read ? cfgetospeed(&modes) : B0;
    };
    std::vector<Run> runs;
    int number = 6;
    for (const auto& c : cases) {
        Run run;
        run.modem = std::make_unique<Modem>(kQuick, c.name, hostrun::Payload::Short);
        ASSERT_FALSE(run.modem->pty.empty()) << c.name;
        run.port = "COM" + std::to_string(number);
        run.link = prefix() + "/dosdevices/com" + std::to_string(number++);
        std::error_code ignored;
        std::filesystem::remove(run.link, ignored);
        std::filesystem::create_symlink(run.modem->pty, run.link);
        run.before = speedOf(run.modem->pty);
        run.fwx = std::make_unique<hostrun::FwxProcess>(
            hostrun::FwxProcess::Program{{wineSh(), prefix(), "run", faulty}, ""},
            std::vector<std::string>{"/q", "/p", "/b=115200"},
            hostrun::Variables{{"FWX_COM2", run.port}, {"FWX_TEST_FAULTS", c.faults}});
        runs.push_back(std::move(run));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        Run& run = runs[i];
        SCOPED_TRACE(cases[i].name);
        const Outcome outcome = run.fwx->finish(90);
        EXPECT_EQ(outcome.exitCode, cases[i].exitCode) << outcome.err;
        EXPECT_LT(outcome.cpuSeconds, 0.5 * outcome.seconds) << outcome.cpuSeconds << " s";
        if (cases[i].says.empty()) {
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_EQ(outcome.err.rfind("fwx: " + run.port + ": ", 0), 0u) << outcome.err;
            EXPECT_NE(outcome.err.find(cases[i].says), std::string::npos) << outcome.err;
            EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        }
        if (cases[i].putBack) {
            // Wine puts the DCB back onto the pty in its own way (it sets IGNBRK, say): the
            // speed is what the DCB holds of it.
            EXPECT_EQ(speedOf(run.modem->pty), run.before);
        }
        run.modem->stop();
        std::error_code ignored;
        std::filesystem::remove(run.link, ignored);
    }
}

}  // namespace
