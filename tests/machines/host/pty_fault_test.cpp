// Real ttys under faults: the modem's end of the pty closed, killed or stopped while fwx
// streams an image or waits for a verdict, in real time.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fwx_process.h"
#include "support/standalone_modem.h"

namespace {

// A run that takes this share of a core over its wall time is spinning rather than waiting.
constexpr double kSpinning = 0.5;

// Erase, verify and restart take little time, so each stage is mostly its stream.
const std::string kQuick = "erasetime=100,verifytime=50,restartdelay=100,bootdelay=100";

struct Fault {
    const char* name;
    std::string modemOptions;
    const char* after;  // the modem ends once fwx's --progress has said this...
    double delay;       // ...and this many seconds more
    int signal;         // SIGTERM closes the pty as the modem ends; SIGKILL leaves it to the kernel
    int exitCode = 13;  // the modem stops responding; 15 when a handshake finds no modem
};

// Every run ends within this, however busy the machine: no wait is endless.
constexpr double kEndsWithin = 90;

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(PtyFaults, a_modem_gone_mid_stream_or_mid_verdict_is_said_once_and_the_run_ends_idle) {
    // Each fault comes at a point of fwx's own run, as its --progress lines tell it, so that
    // a busy machine moves the points along with the run. With the short payload a slow
    // flash stretches the loader's stream to some 2.7 s with XOFF, so the modem leaves while
    // fwx is held (it ends by the stall time-out). The loader's verdict comes 4 s after its
    // stream, within the program's 108 ticks. The rest of the modem code goes out into
    // nothing before the verdict's time-out ends the run.
    const Fault faults[] = {
        {"loader_closed", kQuick + ",flashrate=500", "fwx: loader: 10%", 0.2, SIGTERM},
        {"loader_killed", kQuick + ",flashrate=500", "fwx: loader: 10%", 0.2, SIGKILL},
        {"verdict_closed", kQuick + ",stage=1,verifytime=4000", "fwx: loader: 100%", 1.5, SIGTERM},
        {"verdict_killed", kQuick + ",stage=1,verifytime=4000", "fwx: loader: 100%", 1.5, SIGKILL},
        {"modem_code_closed", kQuick, "fwx: modem code: 30%", 0, SIGTERM},
        {"modem_code_killed", kQuick, "fwx: modem code: 30%", 0, SIGKILL},
        // Gone while fwx waits the 23 ticks for it to reset: the second handshake changes the
        // rate of a dead line, which is no more than the hang-up already said.
        {"between_stages_killed", kQuick, "fwx: loader: 100%", 0.5, SIGKILL, 15},
    };
    struct Run {
        const Fault& fault;
        std::unique_ptr<hostrun::StandaloneModem> modem;
        std::unique_ptr<hostrun::FwxProcess> fwx;
        bool gone = false;
    };
    std::vector<Run> runs;
    for (const Fault& fault : faults) {
        Run run{fault,
                std::make_unique<hostrun::StandaloneModem>(fault.modemOptions, fault.name,
                                                           hostrun::Payload::Short),
                nullptr};
        ASSERT_FALSE(run.modem->pty.empty()) << fault.name;
        run.fwx = std::make_unique<hostrun::FwxProcess>(
            std::vector<std::string>{"/q", "/b=115200", "--progress"},
            hostrun::Variables{{"FWX_COM2", run.modem->pty}}, hostrun::Payload::Short);
        runs.push_back(std::move(run));
    }
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const auto secondsSince = [](Clock::time_point from) {
        return std::chrono::duration<double>(Clock::now() - from).count();
    };
    std::vector<std::optional<Clock::time_point>> seen(runs.size());
    for (size_t gone = 0; gone < runs.size() && secondsSince(started) < kEndsWithin;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (size_t i = 0; i < runs.size(); ++i) {
            Run& run = runs[i];
            const bool ended = run.fwx->ended();  // notes the time it ended
            if (run.gone) {
                continue;
            }
            if (!seen[i] && run.fwx->errorsSoFar().find(run.fault.after) != std::string::npos) {
                seen[i] = Clock::now();
            }
            if ((seen[i] && secondsSince(*seen[i]) >= run.fault.delay) || ended) {
                ASSERT_FALSE(ended)
                    << run.fault.name << " ended before its fault: " << run.fwx->errorsSoFar();
                run.modem->process.signal(run.fault.signal);
                run.gone = true;
                ++gone;
            }
        }
    }
    // Each run's end is noted as it comes.
    for (bool waiting = true; waiting;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        waiting = false;
        for (Run& run : runs) {
            const double now =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            waiting = (!run.fwx->ended() && now < kEndsWithin) || waiting;
        }
    }
    for (Run& run : runs) {
        SCOPED_TRACE(run.fault.name);
        const hostrun::FwxOutcome outcome = run.fwx->finish(kEndsWithin);
        run.modem->stop();
        EXPECT_EQ(outcome.exitCode, run.fault.exitCode) << outcome.out << outcome.err;
        EXPECT_LT(outcome.seconds, kEndsWithin);
        // It does not spin while it waits: a loop that polls without sleeping takes all of a
        // core, and no load on the machine makes a sleeping run take half of one (what a
        // run costs is measured in bench/, not here).
        EXPECT_LT(outcome.cpuSeconds, kSpinning * outcome.seconds) << outcome.cpuSeconds << " s";
        EXPECT_EQ(count(outcome.err, run.modem->pty + ": the far end hung up"), 1u) << outcome.err;
        EXPECT_EQ(count(outcome.err, "fwx: ") - count(outcome.err, "%, "), 1u) << outcome.err;
    }
}

// A modem that stops reading (SIGSTOP) while the modem code streams never hangs up and never
// takes another byte: the program streams on into the full pty and ends by the verdict's
// time-out; the end of the run gives up on what the pty would not take after a second, says
// so once, and the run ends idle. The whole payload, far more than a pty holds, streams from
// about 3.5 s.
TEST(PtyFaults, a_modem_that_stops_reading_cannot_hold_the_end_of_the_run) {
    hostrun::StandaloneModem modem(kQuick, "stopped");
    ASSERT_FALSE(modem.pty.empty());
    hostrun::FwxProcess fwx({"/q", "/b=115200"}, hostrun::Variables{{"FWX_COM2", modem.pty}});
    std::this_thread::sleep_for(std::chrono::seconds(6));
    modem.process.signal(SIGSTOP);
    const hostrun::FwxOutcome outcome = fwx.finish(60);
    modem.process.signal(SIGCONT);
    modem.stop();
    EXPECT_EQ(outcome.exitCode, 13) << outcome.out << outcome.err;
    EXPECT_LT(outcome.seconds, 50);
    EXPECT_LT(outcome.cpuSeconds, kSpinning * outcome.seconds) << outcome.cpuSeconds << " s";
    EXPECT_EQ(count(outcome.err, modem.pty + ": "), 1u) << outcome.err;
    EXPECT_EQ(count(outcome.err, " bytes never left the device; dropped\n"), 1u) << outcome.err;
}

}  // namespace
