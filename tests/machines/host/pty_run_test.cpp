// Runs of the real executable over a pty against the standalone modem, in real time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/fwx_process.h"
#include "support/standalone_modem.h"

namespace {

using Modem = hostrun::StandaloneModem;
using Outcome = hostrun::FwxOutcome;

// fwx of the short payload's build with COM2 on `pty`; finish() waits for it.
hostrun::FwxProcess startFwx(const std::string& pty, const std::vector<std::string>& arguments) {
    return hostrun::FwxProcess(arguments, hostrun::Variables{{"FWX_COM2", pty}},
                               hostrun::Payload::Short);
}

TEST(PtyRun, full_download_at_115200_while_a_second_run_is_refused_the_device) {
    Modem modem("", "full", hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    hostrun::FwxProcess first = startFwx(modem.pty, {"/q", "/b=115200"});
    sleep(2);
    hostrun::FwxProcess second = startFwx(modem.pty, {"/q", "/b=115200"});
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

    // The second run stops before it starts the program, naming who holds the device.
    EXPECT_EQ(refused.exitCode, 64);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(modem.pty + " (FWX_COM2), which is in use by process"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("(fwx)"), std::string::npos) << refused.err;
}

TEST(PtyRun, refused_platform_ends_16_and_a_silent_modem_15_after_the_handshake_budget) {
    Modem refusing("platform=7", "platform", hostrun::Payload::Short);
    ASSERT_FALSE(refusing.pty.empty());
    hostrun::FwxProcess platform = startFwx(refusing.pty, {"/q", "/b=115200"});
    Modem silent("silence", "silent", hostrun::Payload::Short);
    ASSERT_FALSE(silent.pty.empty());
    hostrun::FwxProcess quiet = startFwx(silent.pty, {"/q", "/b=115200"});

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
