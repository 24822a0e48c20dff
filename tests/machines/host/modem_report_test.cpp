// fwx-modem's --report over several runs of fwx against one modem: its first line says how
// many downloads began, and the figures after it add up all of them.
#include <gtest/gtest.h>

#include <string>

#include "support/fwx_process.h"
#include "support/modem_report_lines.h"
#include "support/standalone_modem.h"

namespace {

TEST(ModemReport, its_first_line_says_how_many_downloads_it_adds_up) {
    hostrun::StandaloneModem modem("erasetime=100,verifytime=50,restartdelay=100,bootdelay=100",
                                   "report", hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    for (int run = 0; run < 2; ++run) {
        const hostrun::FwxOutcome done = hostrun::runFwx(
            {"/q", "/b=115200"}, {{"FWX_COM2", modem.pty}}, 120, hostrun::Payload::Short);
        EXPECT_EQ(done.exitCode, 0) << done.err;
    }
    const std::string report = modem.stop();
    EXPECT_EQ(report.rfind("downloads begun: 2 (the figures below add up all of them)\n", 0), 0u)
        << report;
    // Each download's two handshakes: the loader's go command, then the modem code's.
    const std::string both = hostrun::goCommand(2, LoaderCommandPair) + ", " +
                             hostrun::goCommand(4, ModemCodeCommandPair);
    EXPECT_NE(report.find("go commands: " + both + ", " + both + "\n"), std::string::npos)
        << report;
}

}  // namespace
