// The build's test image never reaches a device by accident: with a device wired and nothing
// allowing it, fwx stops before the program with one line and exit 64; the built-in simulated
// modem, FWX_ALLOW_TEST_IMAGE=1 and a payload put in place by fwx-pack are let through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/fwx_process.h"
#include "support/scratch_folder.h"
#include "support/standalone_modem.h"
#include "support/test_pty.h"

namespace {

using Outcome = hostrun::FwxOutcome;

// Erase, verify and restart take little time, so that a download is mostly its streams.
const std::string kQuick = "erasetime=100,verifytime=50,restartdelay=100,bootdelay=100";

// What fwx says when it refuses the test image on `device`, wired to `port` by `who`.
std::string refusal(const std::string& port, const std::string& device, const std::string& who) {
    return "fwx: " + port + " is " + device + " (" + who +
           "), and this fwx carries a test image, not modem firmware: carry your firmware with "
           "fwx-pack, or build with FWX_LOADER_HEX and FWX_MODEM_CODE_HEX "
           "(FWX_ALLOW_TEST_IMAGE=1 allows a test modem)\n";
}

using Pty = fwxtest::TestPty;

Outcome runWith(const std::vector<std::string>& arguments, hostrun::Variables environment,
                const std::string& allow = "") {
    environment.emplace_back("FWX_ALLOW_TEST_IMAGE", allow);
    return hostrun::runFwx(arguments, environment, 30, hostrun::Payload::Short);
}

TEST(TestImageGuard, a_device_behind_a_port_is_refused_before_the_program_starts) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    fwxtest::ScratchFolder folder("test-image");
    const std::string summary = folder.file("run.json");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        hostrun::Variables environment;
        std::string allow;
        std::string says;
    };
    const Case cases[] = {
        {"pty", {"/p"}, {{"FWX_COM2", pty.path}}, "", refusal("COM2", pty.path, "FWX_COM2")},
        {"tty_like_device",
         {"/q"},
         {{"FWX_COM2", "/dev/ptmx"}},
         "",
         refusal("COM2", "/dev/ptmx", "FWX_COM2")},
        {"option",
         {"--port", pty.path, "/c=3", "/q"},
         {},
         "",
         refusal("COM3", pty.path, "--port COM3")},
        // Another port's device counts too, although the switches choose the simulated modem.
        {"another_port",
         {"/q"},
         {{"FWX_COM1", pty.path}, {"FWX_COM2", "sim:fast"}},
         "",
         refusal("COM1", pty.path, "FWX_COM1")},
        // Only 1 allows it.
        {"other_value",
         {"/q"},
         {{"FWX_COM2", pty.path}},
         "yes",
         refusal("COM2", pty.path, "FWX_COM2")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--summary", summary};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome run = runWith(arguments, c.environment, c.allow);
        EXPECT_EQ(run.exitCode, 64) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.name;
        // The last line, after what fwx says of a simulated modem it wires.
        EXPECT_EQ(run.err.substr(run.err.rfind("fwx: ")), c.says) << c.name;
        const nlohmann::json json = nlohmann::json::parse(hostrun::readFile(summary));
        EXPECT_EQ(json["test_image"], true) << c.name;
        EXPECT_EQ(json["error"], c.says.substr(5, c.says.size() - 6)) << c.name;
    }
}

TEST(TestImageGuard, the_simulated_modem_and_runs_that_download_nothing_need_no_allowing) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    EXPECT_EQ(runWith({"/q"}, {{"FWX_COM2", "sim:fast"}}).exitCode, 0);
    const Outcome usage = runWith({"/?"}, {{"FWX_COM2", pty.path}});
    EXPECT_EQ(usage.exitCode, 3) << usage.err;
    EXPECT_EQ(usage.err, "");
    EXPECT_EQ(runWith({"/c=9"}, {{"FWX_COM2", pty.path}}).exitCode, 9);
}

// A modem of one's own for tests: FWX_ALLOW_TEST_IMAGE=1 lets the test image reach it; a
// payload that fwx-pack put in place is no test image and needs nothing.
TEST(TestImageGuard, allowed_by_the_variable_or_by_carrying_a_release) {
    hostrun::StandaloneModem allowed(kQuick, "allowed", hostrun::Payload::Short);
    ASSERT_FALSE(allowed.pty.empty());
    const Outcome run = runWith({"/q", "/b=115200"}, {{"FWX_COM2", allowed.pty}}, "1");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    allowed.stop();

    fwxtest::ScratchFolder folder("test-image-packed");
    const std::string packed = folder.file("fwx");
    const std::string source = FWX_SOURCE_DIR;
    const std::string pack =
        std::string(FWX_BINARY_DIR) + "/fwx-pack --label=release '" + source +
        "/tests/payload/loader.hex' '" + source + "/tests/payload/modemcode.hex' '" +
        hostrun::fwxPath(hostrun::Payload::Short) + "' '" + packed + "' >/dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
    hostrun::StandaloneModem modem(kQuick, "release", hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    hostrun::FwxProcess release(hostrun::FwxProcess::Program{{packed}, ""}, {"/q", "/b=115200"},
                                {{"FWX_COM2", modem.pty}, {"FWX_ALLOW_TEST_IMAGE", ""}});
    const Outcome released = release.finish(60);
    EXPECT_EQ(released.exitCode, 0) << released.err;
    EXPECT_EQ(released.err, "");
}

}  // namespace
