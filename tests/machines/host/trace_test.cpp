// FWX_TRACE with the built-in simulated modem: the trace file of a run of the executable, and
// trace paths that cannot take it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/fwx_process.h"
#include "support/standalone_modem.h"

namespace {

TEST(Trace, lists_both_directions_of_a_run_against_the_simulated_modem_with_time_and_rate) {
    const fwxtest::ScratchFolder folder("trace");
    const std::string trace = folder.file("trace.txt");
    // The modem refuses the platform: the handshake alone, at every rate it uses.
    const std::string command = "FWX_COM2=sim:fast,platform=7 FWX_TRACE=" + trace + " " +
                                FWX_EXECUTABLE + " /q /b=38400 </dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 16);
    const std::string text = hostrun::readFile(trace);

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

namespace {

// A run the simulated modem ends with a refused platform: short, and in virtual time.
hostrun::FwxOutcome refusedRunTracingTo(const std::string& trace) {
    return hostrun::runFwx({"/q"}, {{"FWX_COM2", "sim:fast,platform=7"}, {"FWX_TRACE", trace}}, 10);
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(Trace, a_write_error_is_reported_once_and_the_run_goes_on) {
    const hostrun::FwxOutcome run = refusedRunTracingTo("/dev/full");
    EXPECT_EQ(run.exitCode, 16);
    EXPECT_EQ(count(run.err, "FWX_TRACE=/dev/full"), 1u) << run.err;
    EXPECT_NE(run.err.find(std::strerror(ENOSPC)), std::string::npos) << run.err;
}

// Under a file size limit the trace stops at the limit with one line, as on a full disk: the
// write fails (fwx ignores SIGXFSZ) rather than the signal ending fwx with a core.
TEST(Trace, a_file_size_limit_stops_the_trace_with_one_line_and_the_run_goes_on) {
    const fwxtest::ScratchFolder folder("trace-limit");
    const std::string trace = folder.file("trace.txt");
    const std::string err = folder.file("err");
    // The shell starts fwx with SIGXFSZ at its default action; the limit is one block of 512 bytes.
    const std::string command = "ulimit -f 1; FWX_COM2=sim:fast,platform=7 FWX_TRACE=" + trace +
                                " exec " + FWX_EXECUTABLE + " /q </dev/null >/dev/null 2>" + err;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 16);
    const std::string said = hostrun::readFile(err);
    EXPECT_EQ(count(said, "FWX_TRACE=" + trace), 1u) << said;
    EXPECT_NE(said.find(std::strerror(EFBIG)), std::string::npos) << said;
}

TEST(Trace, a_path_that_would_block_on_open_is_refused_at_once) {
    const fwxtest::ScratchFolder folder("trace-fifo");
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const hostrun::FwxOutcome run = refusedRunTracingTo(fifo);
    EXPECT_EQ(run.exitCode, 16);
    EXPECT_LT(run.seconds, 5.0);
    EXPECT_EQ(count(run.err, "FWX_TRACE=" + fifo), 1u) << run.err;
}

}  // namespace
