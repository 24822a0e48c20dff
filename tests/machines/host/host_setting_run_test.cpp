// Runs of the built executable with attachment settings it cannot use, or two for one UART.
#include <gtest/gtest.h>

#include <string>

#include "support/fwx_process.h"

namespace {

using hostrun::runFwx;

TEST(HostSettingRun, a_bad_attachment_setting_stops_fwx_before_the_program_starts) {
    struct Case {
        const char* variable;
        const char* value;
    };
    const Case cases[] = {{"FWX_COM2", "sim:bogus"},
                          {"FWX_COM2", "sim:fast,talkgap=0"},
                          {"FWX_PORT_2Z8", "sim"},
                          {"FWX_PORT_2F8_IRQ", "8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable + std::string("=") + c.value);
        const hostrun::FwxOutcome run = runFwx({"/q"}, {{c.variable, c.value}});
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_EQ(run.out, "") << "the program never started";
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.rfind("fwx: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_NE(run.err.find(c.variable), std::string::npos) << run.err;
        EXPECT_LT(run.seconds, 2.0);
    }
}

TEST(HostSettingRun, of_two_settings_for_com2_fwx_port_2f8_wins_and_both_are_named) {
    const hostrun::FwxOutcome run =
        runFwx({"/q"}, {{"FWX_COM2", "sim:fast"}, {"FWX_PORT_2F8", "sim:fast,platform=7"}});
    EXPECT_EQ(run.exitCode, 16) << run.err;
    EXPECT_NE(run.err.find("fwx: FWX_COM2 and FWX_PORT_2F8 both name the UART at 0x2F8; "
                           "FWX_PORT_2F8 wins\n"),
              std::string::npos)
        << run.err;
}

// FWX_PORT_2F8_IRQ jumpers the board at 0x2F8 to IRQ 5 whether FWX_COM2 or FWX_PORT_2F8 wires
// it: the program then hears it only when told /i=5 (otherwise it waits on IRQ 3 for
// answers that never interrupt it, and the handshake fails).
TEST(HostSettingRun, the_irq_of_a_base_applies_to_its_board_however_it_is_wired) {
    for (const char* wiredBy : {"FWX_COM2", "FWX_PORT_2F8"}) {
        SCOPED_TRACE(wiredBy);
        const hostrun::Variables variables = {{wiredBy, "sim:fast"}, {"FWX_PORT_2F8_IRQ", "5"}};
        EXPECT_EQ(runFwx({"/q"}, variables).exitCode, 15);
        EXPECT_EQ(runFwx({"/q", "/i=5"}, variables).exitCode, 0);
    }
}

}  // namespace
