// A serial device that fails the calls real drivers fail, with the errors they give: fwx built
// with a faulty system-call table (tests/fault_device) downloads the short payload over a pty
// from the standalone modem, its device failing one step each run. Each run says the device
// and the step in one line (or nothing, where a driver's answer is no fault: EINTR retried,
// EAGAIN waited for), never spins, puts the device's settings back where the device is still
// there, and ends with the status a PC would come to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/fwx_process.h"
#include "support/standalone_modem.h"

namespace {

// A run that takes this share of a core over its wall time is spinning rather than waiting.
constexpr double kSpinning = 0.5;
// Every run ends within this, however busy the machine.
constexpr double kEndsWithin = 60;
// Erase, verify and restart take little time, so a run is the streams alone.
const std::string kQuickModem = "erasetime=100,verifytime=50,restartdelay=100,bootdelay=100";

struct Case {
    const char* name;
    std::string faults;  // as FWX_TEST_FAULTS takes them
    int exitCode;
    std::string says;  // what follows "fwx: <device>: " on the one line; empty: nothing said
    bool putBack;      // the device is still there, so its settings must be as fwx found them
};

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// The modes of the tty at `path`, read through a descriptor of the test's own.
bool modesOf(const std::string& path, termios& modes) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool read = fd >= 0 && tcgetattr(fd, &modes) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return read;
}

TEST(FaultDevice, each_failing_step_is_one_line_the_run_ends_idle_and_the_device_is_put_back) {
    const std::string hungUp = "the far end hung up (";
    const std::string lost = "); what is sent from now on is lost";
    const Case cases[] = {
        // The device cannot be had: the port is treated as missing, as a UART that is not
        // there, and the handshake finds no modem.
        {"open_no_device", "open:ENXIO", 15,
         "cannot open: No such device or address; the port is treated as missing", true},
        {"open_gone", "open:ENODEV", 15,
         "cannot open: No such device; the port is treated as missing", true},
        {"lock_failed", "lock:EIO", 15,
         "cannot lock: Input/output error; the port is treated as missing", true},
        {"raw_refused", "termios-set:EIO", 15,
         "cannot set the line to raw 8N1 at 9600 bit/s: Input/output error; the port is treated "
         "as missing",
         true},
        // Gone at a step of the run: one hang-up line naming the step; the PC goes on as one
        // whose modem has left.
        {"gone_setting_the_speed", "termios-set:ENODEV@2", 15,
         hungUp + "setting 19200 bit/s: No such device" + lost, false},
        {"gone_writing", "write:EIO@50", 13, hungUp + "writing: Input/output error" + lost, false},
        {"gone_writing_enodev", "write:ENODEV@50", 13, hungUp + "writing: No such device" + lost,
         false},
        {"gone_reading", "read:ENXIO@1", 15, hungUp + "reading: No such device or address" + lost,
         false},
        {"gone_at_the_lines", "lines:EIO", 15, hungUp, false},
        {"gone_at_the_queue", "queue:EIO@5", 15, hungUp, false},
        // The device stays: a refusal is said once and the run goes on with what works.
        {"speed_refused_once", "termios-set:EINVALx1@2", 15,
         "cannot set (Invalid argument) divisor 6 (19200 bit/s); it stays at ", true},
        {"lines_refused", "lines:EPERM", 0, "cannot set DTR and RTS (Operation not permitted)",
         true},
        // A queue that stays full: the modem sees a gap in the stream and says so; what the
        // device never took is dropped at the end, said once.
        {"queue_stays_full", "write:EAGAIN@50", 26, " bytes never left the device; dropped", true},
        // A device that never delivers is a silent modem.
        {"nothing_arrives", "read:EAGAIN", 15, "", true},
        // Interrupted calls are made again: the download completes and nothing is said.
        {"interrupted_everywhere",
         "open:EINTRx2,lock:EINTRx2,termios-get:EINTRx2,termios-set:EINTRx3,write:EINTRx20,"
         "read:EINTRx20,queue:EINTRx5,lines:EINTRx4,serial:EINTRx2,poll:EINTRx20",
         0, "", true},
    };
    struct Run {
        const Case& c;
        std::unique_ptr<hostrun::StandaloneModem> modem;
        termios before{};
        std::unique_ptr<hostrun::FwxProcess> fwx;
    };
    std::vector<Run> runs;
    for (const Case& c : cases) {
        Run run{c,
                std::make_unique<hostrun::StandaloneModem>(kQuickModem, c.name,
                                                           hostrun::Payload::Short),
                {},
                nullptr};
        ASSERT_FALSE(run.modem->pty.empty()) << c.name;
        ASSERT_TRUE(modesOf(run.modem->pty, run.before)) << c.name;
        run.fwx = std::make_unique<hostrun::FwxProcess>(
            hostrun::FwxProcess::Program{{FWX_FAULTY}, ""},
            std::vector<std::string>{"/q", "/p", "/b=115200"},
            hostrun::Variables{{"FWX_COM2", run.modem->pty}, {"FWX_TEST_FAULTS", c.faults}});
        runs.push_back(std::move(run));
    }
    for (Run& run : runs) {
        SCOPED_TRACE(run.c.name);
        const hostrun::FwxOutcome outcome = run.fwx->finish(kEndsWithin);
        EXPECT_EQ(outcome.exitCode, run.c.exitCode) << outcome.err;
        EXPECT_LT(outcome.seconds, kEndsWithin);
        EXPECT_LT(outcome.cpuSeconds, kSpinning * outcome.seconds) << outcome.cpuSeconds << " s";
        if (run.c.says.empty()) {
            EXPECT_EQ(outcome.err, "");
        } else {
            const std::string prefix = "fwx: " + run.modem->pty + ": ";
            EXPECT_EQ(outcome.err.rfind(prefix, 0), 0u) << outcome.err;
            EXPECT_NE(outcome.err.find(run.c.says), std::string::npos) << outcome.err;
            EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1)
                << "one line: " << outcome.err;
        }
        termios after{};
        if (run.c.putBack) {
            ASSERT_TRUE(modesOf(run.modem->pty, after));
            EXPECT_TRUE(sameModes(run.before, after)) << "the device's settings are not put back";
        }
        run.modem->stop();
    }
}

}  // namespace
