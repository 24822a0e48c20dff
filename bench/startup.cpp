// Process start to the settings question: the executable spawned with its standard output on
// a pseudo-terminal (so that it is unbuffered, as on the console) and its standard input a
// pipe that answers N once the question is on the screen.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "machines/host/posix/unique_fd.h"
#include "support/child_process.h"

namespace {

void startToPrompt(benchmark::State& state) {
    for (auto _ : state) {
        const host::UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!master || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        host::UniqueFd slave(open(ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
        int input[2];
        if (!slave || pipe2(input, O_CLOEXEC) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        host::UniqueFd inputRead(input[0]);
        host::UniqueFd answer(input[1]);
        // The simulated modem on COM2: a device would be looked at, and refused when missing,
        // before the question.
        const fwxtest::Command command = fwxtest::Command(FWX_EXECUTABLE)
                                             .set("FWX_COM2", "sim:fast")
                                             .descriptor(STDIN_FILENO, inputRead.get())
                                             .descriptor(STDOUT_FILENO, slave.get());

        const auto start = std::chrono::steady_clock::now();
        fwxtest::ChildProcess child(command);
        if (!child.started()) {
            state.SkipWithError("spawn failed");
            return;
        }
        inputRead.reset();
        slave.reset();
        std::string seen;
        while (seen.find("(Y/N) : ") == std::string::npos) {
            pollfd wait{master.get(), POLLIN, 0};
            if (poll(&wait, 1, 5000) <= 0) {
                break;
            }
            char buffer[1024];
            const ssize_t got = read(master.get(), buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            seen.append(buffer, static_cast<size_t>(got));
        }
        const auto prompt = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(prompt - start).count());

        if (write(answer.get(), "N", 1) != 1) {
            state.SkipWithError("answer not sent");
        }
        answer.reset();
        // Drain what follows so that the child never blocks on a full terminal.
        char buffer[4096];
        pollfd wait{master.get(), POLLIN, 0};
        while (poll(&wait, 1, 2000) > 0 && read(master.get(), buffer, sizeof buffer) > 0) {
        }
        child.wait();
        if (seen.find("(Y/N) : ") == std::string::npos) {
            state.SkipWithError("the question never came");
            return;
        }
    }
}
BENCHMARK(startToPrompt)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
