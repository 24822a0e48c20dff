// Whole downloads in real time over ptys at 115,200 bit/s against the standalone modem: the
// host CPU the fwx process takes over the run's wall time, how often it wakes, how busy the
// line is during each stream as the modem measures it, and how many bytes still reach the
// wire after the modem's XOFF. One download, then 16 at once on 16 ptys, then one against a
// modem whose slow flash makes it send XOFF all through the stream.
//
// A plain program rather than a Google Benchmark loop: each figure comes from whole runs of
// half a minute, and repeating them would only make the benchmark long.
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/standalone_modem.h"

namespace {

using Clock = std::chrono::steady_clock;

struct RunFigures {
    int exitCode = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long voluntarySwitches = 0;
    double stage1Busy = -1;
    double stage2Busy = -1;
    double stage2Seconds = -1;
    double mostAfterXoff = -1;
    double xoffs = -1;
};

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Starts fwx quietly at `rate` with COM2 on `pty`, its output thrown away.
fwxtest::ChildProcess startFwx(const std::string& pty, const std::string& executable,
                               const char* rate) {
    return fwxtest::ChildProcess(fwxtest::Command(executable, {"/q", std::string("/b=") + rate})
                                     .name("fwx")
                                     .set("FWX_COM2", pty)
                                     .file(STDIN_FILENO, "/dev/null")
                                     .file(STDOUT_FILENO, "/dev/null")
                                     .file(STDERR_FILENO, "/dev/null"));
}

// `count` downloads at once at `rate`, each against a modem of its own with `options`, of the
// build that carries `payload`.
std::vector<RunFigures> downloads(int count, const std::string& options,
                                  hostrun::Payload payload = hostrun::Payload::AsBuilt,
                                  const char* rate = "115200") {
    std::vector<std::unique_ptr<hostrun::StandaloneModem>> modems;
    std::vector<RunFigures> runs(static_cast<size_t>(count));
    std::vector<fwxtest::ChildProcess> fwx;
    for (int i = 0; i < count; ++i) {
        modems.push_back(std::make_unique<hostrun::StandaloneModem>(
            options, "bench-" + std::to_string(i), payload));
        if (modems.back()->pty.empty()) {
            std::fprintf(stderr, "fwx-modem did not start\n");
            return {};
        }
    }
    const Clock::time_point started = Clock::now();
    for (int i = 0; i < count; ++i) {
        fwx.push_back(
            startFwx(modems[static_cast<size_t>(i)]->pty, hostrun::fwxPath(payload), rate));
    }
    // Each run's figures as it ends, whichever ends first.
    for (size_t ended = 0; ended < fwx.size();) {
        std::vector<pollfd> ends;
        for (fwxtest::ChildProcess& run : fwx) {
            ends.push_back(pollfd{run.endFd(), POLLIN, 0});
        }
        poll(ends.data(), ends.size(), 1000);
        for (size_t i = 0; i < fwx.size(); ++i) {
            if (fwx[i].ending() || fwx[i].running()) {
                continue;
            }
            ++ended;
            RunFigures& run = runs[i];
            run.exitCode = fwx[i].ending()->code();
            run.wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
            run.cpuSeconds = seconds(fwx[i].usage().ru_utime) + seconds(fwx[i].usage().ru_stime);
            run.voluntarySwitches = fwx[i].usage().ru_nvcsw;
        }
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string report = modems[i]->stop();
        runs[i].stage1Busy = hostrun::reportNumber(report, "stage 1 line busy");
        runs[i].stage2Busy = hostrun::reportNumber(report, "stage 2 line busy");
        runs[i].stage2Seconds = hostrun::reportNumber(report, "stage 2 stream seconds");
        runs[i].mostAfterXoff = hostrun::reportNumber(report, "most bytes after xoff");
        runs[i].xoffs = hostrun::reportNumber(report, "xoffs sent");
    }
    return runs;
}

void printRuns(const char* title, const std::vector<RunFigures>& runs) {
    std::printf("%s\n", title);
    std::printf(
        "  run  exit   wall s   cpu s   cpu %%  wakes/s  stage1 busy %%  stage2 busy %%"
        "  stage2 s  xoffs  most after xoff\n");
    double worstCpu = 0;
    double worstBusy = 100;
    for (size_t i = 0; i < runs.size(); ++i) {
        const RunFigures& run = runs[i];
        const double cpuShare = 100.0 * run.cpuSeconds / run.wallSeconds;
        worstCpu = std::max(worstCpu, cpuShare);
        worstBusy = std::min(worstBusy, std::min(run.stage1Busy, run.stage2Busy));
        std::printf(
            "  %3zu  %4d  %7.2f  %6.3f  %6.2f  %7.0f  %13.2f  %13.2f  %8.2f  %5.0f  %15.0f\n",
            i + 1, run.exitCode, run.wallSeconds, run.cpuSeconds, cpuShare,
            static_cast<double>(run.voluntarySwitches) / run.wallSeconds, run.stage1Busy,
            run.stage2Busy, run.stage2Seconds, run.xoffs, run.mostAfterXoff);
    }
    std::printf("  worst: cpu %.2f%% of one core (goal <= 2), line busy %.2f%% (goal >= 99)\n\n",
                worstCpu, worstBusy);
}

}  // namespace

int main(int argc, char** argv) {
    // "--quick": the single download only; "--xoff": the download paced by XOFF only.
    const std::string only = argc > 1 ? argv[1] : "";
    if (only != "--xoff") {
        printRuns("One download over a pty at 115,200 bit/s", downloads(1, ""));
    }
    if (only.empty()) {
        printRuns("16 downloads at once on 16 ptys", downloads(16, ""));
    }
    if (only != "--quick") {
        // At 10,000 bytes a second, below the line's 11,520, the modem's buffer fills within a
        // second and it paces the stream with XOFF and XON from then on.
        printRuns("One download against a modem with a slow flash (XOFF all through the stream)",
                  downloads(1, "flashrate=10000"));
    }
    if (only.empty() || only == "--slow-line") {
        // A slow line: the short payload at 9,600 bit/s (some 25 s of stream), where the host
        // needs to wake some 60 times a second beside the 18.2 Hz tick; then a flash slower
        // than that line, so that XOFF paces it there too.
        printRuns("One download of the short payload at 9,600 bit/s (wakes goal ~80/s)",
                  downloads(1, "", hostrun::Payload::Short, "9600"));
        printRuns("The same against a flash of 800 bytes a second (XOFF; most after it <= 16)",
                  downloads(1, "flashrate=800", hostrun::Payload::Short, "9600"));
    }
    return 0;
}
