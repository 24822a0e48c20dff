// Process start to the settings question: the executable spawned with its standard output on
// a pseudo-terminal (so that it is unbuffered, as on the console) and its standard input a
// pipe that answers N once the question is on the screen.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

namespace {

void startToPrompt(benchmark::State& state) {
    for (auto _ : state) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        int input[2];
        if (slave < 0 || pipe(input) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, slave, STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, master);
        char* argv[] = {const_cast<char*>(FWX_EXECUTABLE), nullptr};

        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        if (posix_spawn(&child, FWX_EXECUTABLE, &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("spawn failed");
            return;
        }
        close(input[0]);
        close(slave);
        std::string seen;
        while (seen.find("(Y/N) : ") == std::string::npos) {
            pollfd wait{master, POLLIN, 0};
            if (poll(&wait, 1, 5000) <= 0) {
                break;
            }
            char buffer[1024];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            seen.append(buffer, static_cast<size_t>(got));
        }
        const auto prompt = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(prompt - start).count());

        if (write(input[1], "N", 1) != 1) {
            state.SkipWithError("answer not sent");
        }
        close(input[1]);
        // Drain what follows so that the child never blocks on a full terminal.
        char buffer[4096];
        pollfd wait{master, POLLIN, 0};
        while (poll(&wait, 1, 2000) > 0 && read(master, buffer, sizeof buffer) > 0) {
        }
        int status = 0;
        waitpid(child, &status, 0);
        close(master);
        posix_spawn_file_actions_destroy(&actions);
        if (seen.find("(Y/N) : ") == std::string::npos) {
            state.SkipWithError("the question never came");
            return;
        }
    }
}
BENCHMARK(startToPrompt)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
