// Runs of the real executable over a pty against the standalone modem, in real time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/standalone_modem.h"

namespace {

using hostrun::readFile;
using Modem = hostrun::StandaloneModem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
    double seconds = 0;
};

// Starts fwx of the short payload's build with COM2 on `pty`; finish() waits for it.
struct Fwx {
    fwxtest::ScratchFolder folder;
    pid_t pid = -1;
    std::string outPath, errPath;
    std::chrono::steady_clock::time_point started;

    Fwx(const std::string& pty, const std::string& args, const std::string& tag)
        : folder("run-" + tag), outPath(folder.file("out")), errPath(folder.file("err")) {
        const std::string fwx = hostrun::fwxPath(hostrun::Payload::Short);
        started = std::chrono::steady_clock::now();
        pid = fork();
        if (pid == 0) {
            setenv("FWX_COM2", pty.c_str(), 1);
            if (freopen("/dev/null", "r", stdin) == nullptr ||
                freopen(outPath.c_str(), "w", stdout) == nullptr ||
                freopen(errPath.c_str(), "w", stderr) == nullptr) {
                _exit(126);
            }
            execl("/bin/sh", "sh", "-c", (fwx + " " + args).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    Outcome finish() {
        int status = 0;
        waitpid(pid, &status, 0);
        Outcome run;
        run.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = readFile(outPath);
        run.err = readFile(errPath);
        std::remove(outPath.c_str());
        std::remove(errPath.c_str());
        return run;
    }
};

TEST(PtyRun, full_download_at_115200_while_a_second_run_is_refused_the_device) {
    Modem modem("", "full", hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    Fwx first(modem.pty, "/q /b=115200", "first");
    sleep(2);
    Fwx second(modem.pty, "/q /b=115200", "second");
    const Outcome refused = second.finish();
    const Outcome run = first.finish();
    const std::string report = modem.stop();

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "  Looking for modem...\n"
              "  Waiting for modem to reset...\n"
              "  Looking for modem...\n"
              "  Modem reports successful download!\n");
    EXPECT_NE(report.find("stage 1 flash matched: yes"), std::string::npos) << report;
    EXPECT_NE(report.find("stage 2 flash matched: yes"), std::string::npos) << report;
    EXPECT_NE(report.find("stage 2 stream bytes: 23144"), std::string::npos) << report;

    EXPECT_EQ(refused.exitCode, 15);
    EXPECT_NE(refused.err.find(modem.pty + ": in use by process"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("(fwx)"), std::string::npos) << refused.err;
}

TEST(PtyRun, refused_platform_ends_16_and_a_silent_modem_15_after_the_handshake_budget) {
    Modem refusing("platform=7", "platform", hostrun::Payload::Short);
    ASSERT_FALSE(refusing.pty.empty());
    Fwx platform(refusing.pty, "/q /b=115200", "platform");
    Modem silent("silence", "silent", hostrun::Payload::Short);
    ASSERT_FALSE(silent.pty.empty());
    Fwx quiet(silent.pty, "/q /b=115200", "silent");

    const Outcome refused = platform.finish();
    const Outcome timedOut = quiet.finish();
    refusing.stop();
    silent.stop();
    EXPECT_EQ(refused.exitCode, 16) << refused.out << refused.err;
    EXPECT_EQ(timedOut.exitCode, 15) << timedOut.out << timedOut.err;
    // 12 settle ticks and the 180-tick handshake budget: 10.5 s, never less; a busy host can
    // only make it longer (the exact times are the PC model's, in virtual time).
    EXPECT_GE(timedOut.seconds, 10.4);
}

}  // namespace
