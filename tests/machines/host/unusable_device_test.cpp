// A device of the chosen port that cannot work ends fwx at once: one line on standard error
// naming the port, the device, who wired it and what is wrong, exit 64 before the question
// (nothing on standard output), and a summary that says why. Ports the switches do not choose
// keep their behaviour.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fwx_process.h"
#include "support/scratch_folder.h"
#include "support/test_pty.h"

namespace {

using Pty = fwxtest::TestPty;

struct Refused {
    hostrun::FwxOutcome outcome;
    nlohmann::json summary;
};

// fwx with COM2 wired to `device`, asked to download; as `user` ("nobody") when not empty.
Refused runOn(const std::string& device, const std::string& user = "") {
    fwxtest::ScratchFolder folder("unusable");
    const std::string summary = folder.file("run.json");
    std::vector<std::string> words = {hostrun::fwxPath(hostrun::Payload::Short)};
    if (!user.empty()) {
        chmod(folder.path().c_str(), 0777);
        words.insert(words.begin(),
                     {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups"});
    }
    // Station files of the folder's own, which any user may read.
    hostrun::FwxProcess fwx(hostrun::FwxProcess::Program{words, ""}, {"--summary", summary, "/p"},
                            {{"FWX_COM2", device},
                             {"HOME", folder.path()},
                             {"XDG_CONFIG_HOME", folder.path()},
                             {"XDG_CONFIG_DIRS", folder.path()}});
    Refused refused;
    refused.outcome = fwx.finish(60);
    refused.summary = nlohmann::json::parse(hostrun::readFile(summary), nullptr, false);
    return refused;
}

void expectRefused(const Refused& refused, const std::string& line) {
    const hostrun::FwxOutcome& run = refused.outcome;
    EXPECT_EQ(run.exitCode, 64) << run.err;
    EXPECT_EQ(run.out, "") << "the program never started";
    EXPECT_EQ(run.err, "fwx: " + line + "\n");
    // At once, not after a handshake's 10 s: what holds on a machine under any load.
    EXPECT_LT(run.seconds, 5.0);
    ASSERT_TRUE(refused.summary.is_object()) << "the summary is JSON";
    EXPECT_TRUE(refused.summary["status"].is_null());
    EXPECT_EQ(refused.summary["error"], line);
}

TEST(UnusableDevice, a_missing_device_or_one_that_is_no_terminal_ends_fwx_at_once) {
    fwxtest::ScratchFolder folder("unusable-files");
    const std::string file = folder.file("not-a-tty");
    std::ofstream(file) << "";
    expectRefused(runOn("/nonexistent/tty"),
                  "COM2 is /nonexistent/tty (FWX_COM2), which does not exist");
    expectRefused(runOn(file), "COM2 is " + file + " (FWX_COM2), which is not a terminal device");
    expectRefused(runOn("/dev/null"),
                  "COM2 is /dev/null (FWX_COM2), which is not a terminal device");
}

TEST(UnusableDevice, a_device_held_by_another_process_ends_fwx_naming_the_holder) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    const int held = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const Refused refused = runOn(pty.path);
    close(held);
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    expectRefused(refused, "COM2 is " + pty.path + " (FWX_COM2), which is in use by process " +
                               std::to_string(getpid()) + " (" + name + ")");
}

TEST(UnusableDevice, a_device_this_user_may_not_open_ends_fwx_with_the_group_to_join) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    // As root every device may be opened: the run is then another user's, who is not in the
    // device's group, dialout, as a serial port's is.
    const bool root = geteuid() == 0;
    const group* dialout = getgrnam("dialout");
    if (root) {
        ASSERT_NE(dialout, nullptr);
        ASSERT_EQ(chown(pty.path.c_str(), static_cast<uid_t>(-1), dialout->gr_gid), 0);
    }
    ASSERT_EQ(chmod(pty.path.c_str(), root ? 0660 : 0), 0);
    const std::string user = root ? "65534" : "";
    const Refused refused = runOn(pty.path, user);
    const std::string& err = refused.outcome.err;
    EXPECT_EQ(err.rfind("fwx: COM2 is " + pty.path +
                            " (FWX_COM2), which cannot be opened: Permission denied",
                        0),
              0u)
        << err;
    if (root) {
        EXPECT_NE(err.find("(the device belongs to group dialout; join it with: sudo usermod -aG "
                           "dialout $USER, then log in again)"),
                  std::string::npos)
            << err;
    }
    EXPECT_EQ(refused.outcome.exitCode, 64) << err;
    EXPECT_EQ(refused.outcome.out, "");
    EXPECT_LT(refused.outcome.seconds, 5.0);
}

// Only the chosen port's device counts: the run goes on with another port's missing, to the
// question, which standard input at its end answers N.
TEST(UnusableDevice, another_port_s_missing_device_changes_nothing) {
    const hostrun::FwxOutcome run =
        hostrun::runFwx({}, {{"FWX_COM1", "/nonexistent/tty"}, {"FWX_COM2", "sim:fast"}}, 60,
                        hostrun::Payload::Short);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err.find("/nonexistent"), std::string::npos) << run.err;
}

}  // namespace
