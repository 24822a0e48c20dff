// FWX_TRACE with the built-in simulated modem: the trace file of a run of the executable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/standalone_modem.h"

namespace {

TEST(Trace, lists_both_directions_of_a_run_against_the_simulated_modem_with_time_and_rate) {
    const std::string trace =
        hostrun::scratchDir() + "fwx-trace-" + std::to_string(getpid()) + ".txt";
    std::remove(trace.c_str());
    // The modem refuses the platform: the handshake alone, at every rate it uses.
    const std::string command = "FWX_COM2=sim:fast,platform=7 FWX_TRACE=" + trace + " " +
                                FWX_EXECUTABLE + " /q /b=38400 </dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 16);
    const std::string text = hostrun::readFile(trace);
    std::remove(trace.c_str());

    EXPECT_EQ(text.rfind("# time (s)  direction  rate", 0), 0u) << text;
    // The wake sequence at the operator's rate, the sync byte at 19,200 and its echo at 9,600.
    EXPECT_NE(text.find("PC->modem   38400 bit/s"), std::string::npos) << text;
    EXPECT_NE(text.find("PC->modem   19200 bit/s"), std::string::npos) << text;
    EXPECT_NE(text.find("modem->PC    9600 bit/s"), std::string::npos) << text;
    EXPECT_NE(text.find("modem->PC   38400 bit/s  07"), std::string::npos) << text;  // platform
    // Times run forward from the start of the run.
    double last = -1;
    size_t lines = 0;
    for (size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size();
         at = text.find('\n', at + 1)) {
        const double time = std::atof(text.c_str() + at + 1);
        EXPECT_GE(time, last) << text.substr(at + 1, 60);
        last = time;
        ++lines;
    }
    EXPECT_GT(lines, 10u);
    EXPECT_GT(last, 0.5);  // after the settle wait of 12 ticks
}

}  // namespace
