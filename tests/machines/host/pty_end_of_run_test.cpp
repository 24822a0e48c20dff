// What the program sends just before a run ends still reaches the modem over a pty: the UART
// finishes what it holds, and the tty is drained before it closes.
#include <gtest/gtest.h>

#include <string>

#include "support/fwx_process.h"
#include "support/standalone_modem.h"

namespace {

struct Refusal {
    const char* name;
    const char* modemOptions;
    int exitCode;
};

class PtyEndOfRun : public testing::TestWithParam<Refusal> {};

TEST_P(PtyEndOfRun, the_refusal_byte_reaches_the_modem) {
    const Refusal& c = GetParam();
    hostrun::StandaloneModem modem(c.modemOptions, c.name);
    ASSERT_FALSE(modem.pty.empty());
    const hostrun::FwxOutcome run = hostrun::runFwx({"/q", "/b=115200"}, {{"FWX_COM2", modem.pty}});
    const std::string report = modem.stop();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // The wake sequence, the sync byte and the refusal 0x00.
    EXPECT_EQ(hostrun::reportNumber(report, "bytes received"), 12) << report;
    EXPECT_EQ(hostrun::reportNumber(report, "refusals received"), 1) << report;
}

INSTANTIATE_TEST_SUITE_P(Cases, PtyEndOfRun,
                         testing::Values(Refusal{"platform", "platform=7", 16},
                                         Refusal{"country", "country=1", 18},
                                         Refusal{"reserved", "reserved=1", 15}),
                         [](const testing::TestParamInfo<Refusal>& c) { return c.param.name; });

}  // namespace
