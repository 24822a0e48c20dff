// The soak: whole runs of the program on the PC model in virtual time, each against a
// simulated modem with random faults and a random script (soak/run_plan.h), spread over
// several processes. Every run must end within a virtual-time bound, with an exit code that
// its faults can cause, with a success only over a flash that holds both payloads, and with
// the machine put back. A run that takes more than a minute of wall time has hung.
//
//   fwx-soak [--runs=N] [--jobs=N] [--seed=N] [--first=N]
//
// Prints the runs, the distinct end statuses with their counts, the false successes and the
// faults found, and the wall time; exits 1 when any run broke a rule.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "machines/host/posix/unique_fd.h"
#include "machines/pc/dos.h"
#include "run_plan.h"
#include "scenario_rig.h"
#include "support/child_process.h"

namespace {

constexpr pc::Picos kLongestRun = 15LL * 60 * pc::kPicosPerSecond;
constexpr unsigned kWallSecondsPerRun = 60;
const std::string kSuccess = "  Modem reports successful download!\n";

struct Options {
    uint64_t runs = 10000;
    uint64_t jobs = 4;
    uint64_t seed = 1;
    uint64_t first = 0;
};

bool judgedGood(const std::vector<bool>& judgements) {
    return !judgements.empty() && judgements.back();
}

bool isNotADownloadOutcome(int code) {
    return (code >= 1 && code <= 12) || code == 14 || code == 17 || code == 19 || code == 20 ||
           code == 23 || code == 30;
}

// Runs plan `index` and returns one line: "<index> <exit code> ok", or with "FALSE-SUCCESS"
// or "FAULT" and what was wrong.
std::string soakOne(uint64_t seed, uint64_t index) {
    const soak::RunPlan plan = soak::planRun(seed, index);
    scenario::ScenarioRig rig(plan.modemOptions);
    rig.line().keepWireLog(false);
    if (!plan.script.empty()) {
        rig.pc().writeFile("tvk.cfg", plan.script);
    }
    const int code = rig.run(plan.args);

    std::string wrong;
    const bool flashIntact =
        judgedGood(rig.seen().flashMatched[0]) && judgedGood(rig.seen().flashMatched[1]);
    if (code == 0 && !flashIntact) {
        return std::to_string(index) + " " + std::to_string(code) +
               " FALSE-SUCCESS sim:" + plan.modemOptions;
    }
    if (rig.endedAt() >= kLongestRun) {
        wrong += " no end within 15 virtual minutes;";
    }
    const bool allowed =
        plan.anyOutcome ? !isNotADownloadOutcome(code) : plan.outcomes.count(code) == 1;
    if (!allowed) {
        wrong += " an exit code its faults cannot cause;";
    }
    const std::string& out = rig.pc().stdoutBytes();
    if (out.ends_with(kSuccess) != (code == 0)) {
        wrong += " the final report disagrees with the exit code;";
    }
    for (int v = 0; v < 256; ++v) {
        if (rig.pc().vector(static_cast<uint8_t>(v)) != rig.vectorBefore(static_cast<uint8_t>(v))) {
            wrong += " vector " + std::to_string(v) + " not put back;";
        }
    }
    if (rig.pc().imr() != rig.imrBefore()) {
        wrong += " mask register not put back;";
    }
    if (!rig.pc().machine().dos().breakFlag()) {
        wrong += " break flag left off;";
    }
    std::string line = std::to_string(index) + " " + std::to_string(code);
    if (wrong.empty()) {
        return line + " ok";
    }
    return line + " FAULT" + wrong + " sim:" + plan.modemOptions + " " + plan.args[0] + " " +
           plan.args[1];
}

// A worker: the runs first + k*jobs + worker, one result line each on standard output. Before
// each run it arms an alarm, so that a run that hangs ends the worker.
int work(const Options& o, uint64_t worker) {
    for (uint64_t i = o.first + worker; i < o.first + o.runs; i += o.jobs) {
        alarm(kWallSecondsPerRun);
        const std::string line = soakOne(o.seed, i) + "\n";
        if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return 2;
        }
    }
    alarm(0);
    return 0;
}

bool parseOption(const char* arg, const char* name, uint64_t& value) {
    const size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0) {
        return false;
    }
    char* end = nullptr;
    value = std::strtoull(arg + length, &end, 10);
    return end != arg + length && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (!parseOption(argv[i], "--runs=", o.runs) && !parseOption(argv[i], "--jobs=", o.jobs) &&
            !parseOption(argv[i], "--seed=", o.seed) &&
            !parseOption(argv[i], "--first=", o.first)) {
            std::fprintf(stderr, "usage: fwx-soak [--runs=N] [--jobs=N] [--seed=N] [--first=N]\n");
            return 2;
        }
    }
    if (o.jobs == 0 || o.jobs > 64) {
        std::fprintf(stderr, "fwx-soak: --jobs takes 1 to 64\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();

    struct Worker {
        fwxtest::ChildProcess process;
        host::UniqueFd results;
        std::string pending;
        uint64_t done = 0;
    };
    std::vector<Worker> workers;
    for (uint64_t w = 0; w < o.jobs && w < o.runs; ++w) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            std::perror("fwx-soak: pipe");
            return 2;
        }
        host::UniqueFd results(fds[0]);
        const host::UniqueFd writeEnd(fds[1]);
        fwxtest::ChildProcess process(fwxtest::Command([&o, w] {
                                          return work(o, w);
                                      }).descriptor(STDOUT_FILENO, writeEnd.get()));
        workers.push_back(Worker{std::move(process), std::move(results), "", 0});
    }

    std::map<int, uint64_t> statuses;
    uint64_t runs = 0;
    uint64_t falseSuccesses = 0;
    std::vector<std::string> faults;
    std::vector<pollfd> open;
    for (const Worker& w : workers) {
        open.push_back(pollfd{w.results.get(), POLLIN, 0});
    }
    while (!open.empty()) {
        if (poll(open.data(), open.size(), -1) < 0) {
            continue;
        }
        for (size_t i = 0; i < open.size();) {
            if (open[i].revents == 0) {
                ++i;
                continue;
            }
            Worker* w = nullptr;
            for (Worker& candidate : workers) {
                w = candidate.results.get() == open[i].fd ? &candidate : w;
            }
            char buffer[4096];
            const ssize_t got = read(open[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                w->results.reset();
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            w->pending.append(buffer, static_cast<size_t>(got));
            size_t newline = 0;
            while ((newline = w->pending.find('\n')) != std::string::npos) {
                const std::string line = w->pending.substr(0, newline);
                w->pending.erase(0, newline + 1);
                ++runs;
                ++w->done;
                const int code = std::atoi(line.c_str() + line.find(' ') + 1);
                ++statuses[code];
                if (line.find("FALSE-SUCCESS") != std::string::npos) {
                    ++falseSuccesses;
                    faults.push_back(line);
                } else if (line.find("FAULT") != std::string::npos) {
                    faults.push_back(line);
                }
            }
            ++i;
        }
    }
    for (size_t w = 0; w < workers.size(); ++w) {
        const int status = workers[w].process.wait().status;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            // The worker's next run is the one it did not finish.
            const uint64_t next = o.first + w + workers[w].done * o.jobs;
            faults.push_back(std::to_string(next) + " HUNG or crashed (worker status " +
                             std::to_string(status) + ")");
        }
    }

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("fwx-soak: %llu runs (seed %llu, runs %llu to %llu), %llu processes, %.1f s\n",
                static_cast<unsigned long long>(runs), static_cast<unsigned long long>(o.seed),
                static_cast<unsigned long long>(o.first),
                static_cast<unsigned long long>(o.first + o.runs - 1),
                static_cast<unsigned long long>(workers.size()), seconds);
    std::printf("end statuses (exit code x runs):");
    for (const auto& [code, count] : statuses) {
        std::printf(" %d x%llu", code, static_cast<unsigned long long>(count));
    }
    std::printf("\nfalse successes: %llu\nfaults: %zu\n",
                static_cast<unsigned long long>(falseSuccesses), faults.size());
    for (const std::string& f : faults) {
        std::printf("  %s\n", f.c_str());
    }
    return faults.empty() && runs == o.runs ? 0 : 1;
}
