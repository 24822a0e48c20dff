// Whole downloads in real time over ptys against the standalone modem: the host CPU the fwx
// process takes over the run's wall time, how often it wakes and what a wake costs, how busy
// the line is during each stream as the modem measures it, and how many bytes still reach the
// wire after the modem's XOFF. One download at 115,200 bit/s, then 16 at once on 16 ptys, then
// one against a modem whose slow flash makes it send XOFF all through the stream; then the
// same at 9,600 bit/s.
//
// How often fwx has to wake is set by the line: fewer than 16 bytes may reach the modem after
// its XOFF, so fwx writes at most about 16 character times ahead of the wire and wakes once
// per 16 characters, beside the 18.2 Hz tick. What a wake costs is judged against a floor
// program (bench/wake_floor.h) that does nothing but wake and write 16 bytes to a pty at the
// same pace, one beside each fwx in the same run, so that a busy or a slow machine moves both.
//
// A plain program rather than a Google Benchmark loop: each figure comes from whole runs of
// half a minute, and repeating them would only make the benchmark long.
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/standalone_modem.h"
#include "wake_floor.h"
#ifdef FWX_KERNEL_GUEST
#include "kernel_runs.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct RunFigures {
    int exitCode = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    // Of cpuSeconds, the part in user space; the system splits the two by sampling at its tick,
    // so it is a close estimate where the sum is exact.
    double userSeconds = 0;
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
                               const std::string& rate) {
    return fwxtest::ChildProcess(fwxtest::Command(executable, {"/q", "/b=" + rate})
                                     .name("fwx")
                                     .set("FWX_COM2", pty)
                                     .set("FWX_ALLOW_TEST_IMAGE", "1")
                                     .file(STDIN_FILENO, "/dev/null")
                                     .file(STDOUT_FILENO, "/dev/null")
                                     .file(STDERR_FILENO, "/dev/null"));
}

// The runs of one scenario, and the floors that ran beside them.
struct Scenario {
    int32_t rate = 0;
    std::vector<RunFigures> runs;
    std::vector<RunFigures> floors;  // cpu, wall and wakes only
};

// `count` downloads at once at `rate`, each against a modem of its own with `options`, of the
// build that carries `payload`, by fwx or, with `program` "fwx-qemu", by the bare PC on QEMU,
// each with a floor beside it. With an `alternate` executable, every second run is by that.
Scenario downloads(int count, const std::string& options,
                   hostrun::Payload payload = hostrun::Payload::AsBuilt, int32_t rate = 115200,
                   const std::string& program = "fwx", const std::string& alternate = "") {
    Scenario scenario;
    scenario.rate = rate;
    std::vector<std::unique_ptr<hostrun::StandaloneModem>> modems;
    std::vector<RunFigures>& runs = scenario.runs;
    runs.resize(static_cast<size_t>(count));
    std::vector<fwxtest::ChildProcess> fwx;
    for (int i = 0; i < count; ++i) {
        modems.push_back(std::make_unique<hostrun::StandaloneModem>(
            options, "bench-" + std::to_string(i), payload));
        if (modems.back()->pty.empty()) {
            std::fprintf(stderr, "fwx-modem did not start\n");
            return {};
        }
    }
    std::vector<std::unique_ptr<bench::WakeFloor>> floors;
    for (int i = 0; i < count; ++i) {
        floors.push_back(std::make_unique<bench::WakeFloor>(rate));
        if (!floors.back()->started()) {
            std::fprintf(stderr, "the floor program did not start\n");
            return {};
        }
    }
    const Clock::time_point started = Clock::now();
    for (int i = 0; i < count; ++i) {
        std::string executable = program == "fwx" ? hostrun::fwxPath(payload)
                                                  : hostrun::buildFolder(payload) + "/" + program;
        if (!alternate.empty() && i % 2 == 1) {
            executable = alternate;
        }
        fwx.push_back(
            startFwx(modems[static_cast<size_t>(i)]->pty, executable, std::to_string(rate)));
    }
    // Each run's figures as it ends, whichever ends first; the floors' ptys are drained
    // often enough that they never fill.
    for (size_t ended = 0; ended < fwx.size();) {
        std::vector<pollfd> ends;
        for (fwxtest::ChildProcess& run : fwx) {
            ends.push_back(pollfd{run.endFd(), POLLIN, 0});
        }
        poll(ends.data(), ends.size(), 20);
        for (const std::unique_ptr<bench::WakeFloor>& floor : floors) {
            floor->drain();
        }
        for (size_t i = 0; i < fwx.size(); ++i) {
            if (fwx[i].ending() || fwx[i].running()) {
                continue;
            }
            ++ended;
            RunFigures& run = runs[i];
            run.exitCode = fwx[i].ending()->code();
            run.wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
            run.userSeconds = seconds(fwx[i].usage().ru_utime);
            run.cpuSeconds = run.userSeconds + seconds(fwx[i].usage().ru_stime);
            run.voluntarySwitches = fwx[i].usage().ru_nvcsw;
        }
    }
    for (const std::unique_ptr<bench::WakeFloor>& floor : floors) {
        floor->stop();
        RunFigures figures;
        figures.wallSeconds = floor->wallSeconds();
        figures.cpuSeconds = floor->cpuSeconds();
        figures.userSeconds = floor->userSeconds();
        figures.voluntarySwitches = floor->wakes();
        scenario.floors.push_back(figures);
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string report = modems[i]->stop();
        runs[i].stage1Busy = hostrun::reportNumber(report, "stage 1 line busy");
        runs[i].stage2Busy = hostrun::reportNumber(report, "stage 2 line busy");
        runs[i].stage2Seconds = hostrun::reportNumber(report, "stage 2 stream seconds");
        runs[i].mostAfterXoff = hostrun::reportNumber(report, "most bytes after xoff");
        runs[i].xoffs = hostrun::reportNumber(report, "xoffs sent");
    }
    return scenario;
}

double wakesPerSecond(const RunFigures& run) {
    return static_cast<double>(run.voluntarySwitches) / run.wallSeconds;
}

// The CPU time of a wake, or of its part in user space: the system's part is much the same for
// fwx and the floor, so what fwx costs beyond the floor shows in the user-space part.
double microsPerWake(const RunFigures& run, bool userOnly = false) {
    return run.voluntarySwitches > 0 ? 1e6 * (userOnly ? run.userSeconds : run.cpuSeconds) /
                                           static_cast<double>(run.voluntarySwitches)
                                     : 0;
}

// Runs taken together: their CPU times and wakes added up, over the longest wall time.
RunFigures together(const std::vector<RunFigures>& runs) {
    RunFigures all;
    for (const RunFigures& run : runs) {
        all.wallSeconds = std::max(all.wallSeconds, run.wallSeconds);
        all.cpuSeconds += run.cpuSeconds;
        all.userSeconds += run.userSeconds;
        all.voluntarySwitches += run.voluntarySwitches;
    }
    return all;
}

// `xoffPaced`: the modem's flash paces the stream, so the line is not meant to be busy and
// fwx wakes less often than the line would need.
void printScenario(const char* title, const Scenario& scenario, bool xoffPaced = false) {
    std::printf("%s\n", title);
    if (scenario.runs.empty()) {
        std::printf("  (not run)\n\n");
        return;
    }
    std::printf(
        "  run  exit   wall s   cpu s   cpu %%  wakes/s  us/wake  stage1 busy %%"
        "  stage2 busy %%  stage2 s  xoffs  most after xoff\n");
    double worstCpu = 0;
    double worstBusy = 100;
    double mostWakes = 0;
    double mostPerWake = 0;
    double mostAfterXoff = 0;
    for (size_t i = 0; i < scenario.runs.size(); ++i) {
        const RunFigures& run = scenario.runs[i];
        const double cpuShare = 100.0 * run.cpuSeconds / run.wallSeconds;
        worstCpu = std::max(worstCpu, cpuShare);
        worstBusy = std::min(worstBusy, std::min(run.stage1Busy, run.stage2Busy));
        mostWakes = std::max(mostWakes, wakesPerSecond(run));
        mostPerWake = std::max(mostPerWake, microsPerWake(run));
        mostAfterXoff = std::max(mostAfterXoff, run.mostAfterXoff);
        std::printf(
            "  %3zu  %4d  %7.2f  %6.3f  %6.2f  %7.0f  %7.1f  %13.2f  %13.2f  %8.2f  "
            "%5.0f  %15.0f\n",
            i + 1, run.exitCode, run.wallSeconds, run.cpuSeconds, cpuShare, wakesPerSecond(run),
            microsPerWake(run), run.stage1Busy, run.stage2Busy, run.stage2Seconds, run.xoffs,
            run.mostAfterXoff);
    }
    const RunFigures runs = together(scenario.runs);
    const RunFigures floors = together(scenario.floors);
    std::printf(
        "  floor: %zu beside, %.2f%% of one core each, %.0f wakes/s each, %.1f us a wake (%.1f in "
        "user space)\n",
        scenario.floors.size(),
        100.0 * floors.cpuSeconds / floors.wallSeconds /
            static_cast<double>(scenario.floors.size()),
        wakesPerSecond(floors) / static_cast<double>(scenario.floors.size()), microsPerWake(floors),
        microsPerWake(floors, true));
    // One wake per 16 characters of the line, and the tick's.
    const double lineWakes = scenario.rate / 10.0 / bench::kFloorBurst;
    constexpr double kTickHz = 1193182.0 / 65536.0;
    std::printf(
        "  worst: wakes %.0f/s (goal <= %.0f: within 10%% of %.0f for the line and %.1f "
        "for the tick%s)\n",
        mostWakes, 1.1 * (lineWakes + kTickHz), lineWakes, kTickHz,
        xoffPaced ? "; fewer while XOFF holds the stream" : "");
    std::printf(
        "         cpu a wake %.1f us (%.1f in user space), %.2f times the floor's (goal <= "
        "1.3; the worst run %.2f); cpu %.2f%% of one core\n",
        microsPerWake(runs), microsPerWake(runs, true), microsPerWake(runs) / microsPerWake(floors),
        mostPerWake / microsPerWake(floors), worstCpu);
    std::printf(
        "         line busy %.2f%% (goal >= 99%s), most bytes after an XOFF %.0f (goal "
        "<= 16)\n\n",
        worstBusy, xoffPaced ? ", not while XOFF holds the stream" : "", mostAfterXoff);
}

// The CPU a wake of the runs by this build's fwx against that of the runs by `alternate`,
// which ran between them, one each in turn: what moves one moves the other, so that a change
// of a few per cent shows where it would be lost between two runs of the whole benchmark.
void printComparison(const std::string& alternate, const Scenario& scenario) {
    std::vector<RunFigures> ours;
    std::vector<RunFigures> theirs;
    for (size_t i = 0; i < scenario.runs.size(); ++i) {
        (i % 2 == 0 ? ours : theirs).push_back(scenario.runs[i]);
    }
    if (ours.empty() || theirs.empty()) {
        return;
    }
    const double base = microsPerWake(together(ours));
    const double other = microsPerWake(together(theirs));
    std::printf(
        "  this build's fwx: %.1f us a wake (%.1f in user space) over %zu runs\n"
        "  %s: %.1f us a wake (%.1f in user space) over %zu runs, %.3f times this build's\n\n",
        base, microsPerWake(together(ours), true), ours.size(), alternate.c_str(), other,
        microsPerWake(together(theirs), true), theirs.size(), base > 0 ? other / base : 0);
}

// The processor time `pid` itself has used so far (not its children's), in nanoseconds as the
// scheduler counts it (/proc/PID/schedstat); -1 once it has gone.
double ownCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = -1;
    return in >> nanoseconds ? nanoseconds / 1e9 : -1;
}

cpu_set_t cores(int first, int last) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core = first; core <= last; ++core) {
        CPU_SET(static_cast<size_t>(core), &set);
    }
    return set;
}

// The line busy figures of the modems' reports: the least and the mean of each stage.
struct Busy {
    double least[2] = {100, 100};
    double mean[2] = {0, 0};
};
Busy busyOf(std::vector<std::unique_ptr<hostrun::StandaloneModem>>& modems) {
    Busy busy;
    for (const auto& modem : modems) {
        const std::string report = modem->stop();
        for (int stage = 0; stage < 2; ++stage) {
            const double share =
                hostrun::reportNumber(report, "stage " + std::to_string(stage + 1) + " line busy");
            busy.least[stage] = std::min(busy.least[stage], share);
            busy.mean[stage] += share / static_cast<double>(modems.size());
        }
    }
    return busy;
}

void printBusy(const Busy& busy) {
    std::printf(
        "  line busy, loader: least %.2f%%, mean %.2f%%; modem code: least %.2f%%, mean "
        "%.2f%% (goal >= 99)\n",
        busy.least[0], busy.mean[0], busy.least[1], busy.mean[1]);
}

// `count` modems of the as-built payload on ptys, on the cores from 2 up.
std::vector<std::unique_ptr<hostrun::StandaloneModem>> pinnedModems(int count, int online,
                                                                    const std::string& tag) {
    std::vector<std::unique_ptr<hostrun::StandaloneModem>> modems;
    const cpu_set_t modemCores = cores(2, online - 1);
    for (int i = 0; i < count; ++i) {
        modems.push_back(std::make_unique<hostrun::StandaloneModem>("", tag + std::to_string(i),
                                                                    hostrun::Payload::AsBuilt));
        if (modems.back()->pty.empty()) {
            std::fprintf(stderr, "fwx-modem did not start\n");
            return {};
        }
        sched_setaffinity(modems.back()->process.pid(), sizeof modemCores, &modemCores);
    }
    return modems;
}

// `count` slots flashed by fwx-station at 115,200 bit/s with the as-built payload: the station
// and every fwx it starts on cores 0 and 1, the modems on the others. The goals: every line
// busy at least 99% of each stream, and the station's own CPU under 2% of a core. The same
// downloads by as many fwx started directly, on the same cores, come first: what the lines
// lose to the machine rather than to the station.
int stationRun(int count) {
    const int online = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    if (online < 3) {
        std::fprintf(stderr, "bench_realtime: --station needs three cores or more\n");
        return 2;
    }
    // This process's cores are inherited by what it starts: fwx, the station and its fwx.
    const cpu_set_t twoCores = cores(0, 1);
    std::printf(
        "%d downloads at 115,200 bit/s, the as-built payload: fwx on cores 0-1, the "
        "modems on 2-%d\n",
        count, online - 1);
    {
        std::vector<std::unique_ptr<hostrun::StandaloneModem>> modems =
            pinnedModems(count, online, "bench-alone-");
        if (modems.empty()) {
            return 2;
        }
        sched_setaffinity(0, sizeof twoCores, &twoCores);
        // With the reports the station asks each fwx for, and in a session of its own as the
        // station starts it, so that only the station differs.
        fwxtest::ScratchFolder summaries("bench-alone");
        const Clock::time_point started = Clock::now();
        std::vector<fwxtest::ChildProcess> runs;
        for (size_t i = 0; i < modems.size(); ++i) {
            runs.emplace_back(
                fwxtest::Command(
                    hostrun::fwxPath(hostrun::Payload::AsBuilt),
                    {"--port", "COM2=" + modems[i]->pty, "--progress", "--summary",
                     summaries.file(std::to_string(i) + ".json"), "--", "/q", "/b=115200"})
                    .name("fwx")
                    .set("FWX_ALLOW_TEST_IMAGE", "1")
                    .newSession()
                    .file(STDIN_FILENO, "/dev/null")
                    .file(STDOUT_FILENO, "/dev/null")
                    .file(STDERR_FILENO, "/dev/null"));
        }
        int ok = 0;
        for (fwxtest::ChildProcess& run : runs) {
            ok += run.wait().code() == 0 ? 1 : 0;
        }
        const double wall = std::chrono::duration<double>(Clock::now() - started).count();
        std::printf(
            "without the station (each fwx with --progress and --summary): %d of %d "
            "ended 0, wall %.1f s\n",
            ok, count, wall);
        printBusy(busyOf(modems));
        const cpu_set_t all = cores(0, online - 1);
        sched_setaffinity(0, sizeof all, &all);
    }
    std::vector<std::unique_ptr<hostrun::StandaloneModem>> modems =
        pinnedModems(count, online, "bench-station-");
    if (modems.empty()) {
        return 2;
    }
    sched_setaffinity(0, sizeof twoCores, &twoCores);
    fwxtest::ScratchFolder folder("bench-station");
    std::vector<std::string> arguments = {"--fwx", hostrun::fwxPath(hostrun::Payload::AsBuilt),
                                          "--plain", "--log", folder.file("units.jsonl")};
    for (int i = 0; i < count; ++i) {
        arguments.push_back("S" + std::to_string(i) + "=" + modems[static_cast<size_t>(i)]->pty);
    }
    arguments.insert(arguments.end(), {"--", "/b=115200"});
    const Clock::time_point started = Clock::now();
    fwxtest::ChildProcess station(
        fwxtest::Command(std::string(FWX_BINARY_DIR) + "/fwx-station", arguments)
            .name("fwx-station")
            .set("FWX_ALLOW_TEST_IMAGE", "1")
            .set("TMPDIR", folder.path())
            .file(STDIN_FILENO, "/dev/null")
            .file(STDOUT_FILENO, folder.file("out"))
            .file(STDERR_FILENO, folder.file("err")));
    double stationCpu = 0;
    while (station.running()) {
        const double sample = ownCpuSeconds(station.pid());
        stationCpu = sample >= 0 ? sample : stationCpu;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    int ok = 0;
    std::ifstream log(folder.file("units.jsonl"));
    for (std::string line; std::getline(log, line);) {
        ok += line.find("\"result\":\"ok\"") != std::string::npos ? 1 : 0;
    }
    std::printf("fwx-station with %d slots: exit %d, %d of %d units OK, wall %.1f s\n", count,
                station.ending()->code(), ok, count, wall);
    std::printf("  station's own cpu %.3f s, %.2f%% of one core (goal < 2%%)\n", stationCpu,
                100.0 * stationCpu / wall);
    printBusy(busyOf(modems));
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // "--quick": the single download only; "--many": the 16 at once only; "--xoff": the
    // download paced by XOFF only; "--slow-line": the two at 9,600 bit/s only; "--qemu": the
    // bare PC on QEMU through fwx-qemu only; "--compare FWX": this build's fwx against another;
    // "--kernel": fwx in a Linux guest through the kernel's 8250 and ftdi_sio drivers only;
    // "--station N": N slots flashed by fwx-station (64 by default) only.
    const std::string only = argc > 1 ? argv[1] : "";
    if (only == "--station") {
        return stationRun(argc > 2 ? std::max(1, std::atoi(argv[2])) : 64);
    }
    if (only == "--kernel") {
#ifdef FWX_KERNEL_GUEST
        return bench::kernelScenarios();
#else
        std::fprintf(stderr,
                     "bench_realtime: --kernel needs the kernel-drivers suite's guest "
                     "(FWX_KERNEL_DRIVERS)\n");
        return 2;
#endif
    }
    if (only == "--compare") {
        // "--compare FWX": the 16 at once, every second one by the fwx executable FWX.
        if (argc < 3) {
            std::fprintf(stderr, "bench_realtime: --compare needs an fwx executable\n");
            return 2;
        }
        const std::string alternate = argv[2];
        const Scenario scenario =
            downloads(16, "", hostrun::Payload::AsBuilt, 115200, "fwx", alternate);
        printScenario("16 downloads at once, every second one by the other fwx", scenario);
        printComparison(alternate, scenario);
        return 0;
    }
    if (only == "--qemu") {
        // fwx-qemu holds the guest to the line: the goal is the line busy at least 95% of each
        // stream, and at most a dozen bytes after an XOFF. Its CPU is QEMU's guest spinning in
        // the program's waits, which the goals of fwx do not cover.
        printScenario("The bare PC on QEMU at 115,200 bit/s (line busy goal >= 95)",
                      downloads(1, "", hostrun::Payload::AsBuilt, 115200, "fwx-qemu"));
        printScenario("The bare PC on QEMU at 57,600 bit/s (line busy goal >= 95)",
                      downloads(1, "", hostrun::Payload::AsBuilt, 57600, "fwx-qemu"));
        printScenario(
            "The bare PC on QEMU against a slow flash (XOFF; most after it <= 16)",
            downloads(1, "flashrate=10000", hostrun::Payload::AsBuilt, 115200, "fwx-qemu"), true);
        return 0;
    }
    if (only.empty() || only == "--quick") {
        printScenario("One download over a pty at 115,200 bit/s", downloads(1, ""));
    }
    if (only.empty() || only == "--many") {
        printScenario("16 downloads at once on 16 ptys at 115,200 bit/s", downloads(16, ""));
    }
    if (only.empty() || only == "--xoff") {
        // At 10,000 bytes a second, below the line's 11,520, the modem's buffer fills within a
        // second and it paces the stream with XOFF and XON from then on.
        printScenario(
            "One download against a modem with a slow flash (XOFF all through the stream)",
            downloads(1, "flashrate=10000"), true);
    }
    if (only.empty() || only == "--slow-line") {
        // A slow line: the short payload at 9,600 bit/s (some 25 s of stream); then a flash
        // slower than that line, so that XOFF paces it there too.
        printScenario("One download of the short payload at 9,600 bit/s",
                      downloads(1, "", hostrun::Payload::Short, 9600));
        printScenario("The same against a flash of 800 bytes a second (XOFF all through)",
                      downloads(1, "flashrate=800", hostrun::Payload::Short, 9600), true);
    }
    return 0;
}
