#include "machines/qemu/qemu_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/pipe_write.h"
#include "support/standalone_modem.h"

extern char** environ;

namespace qemurun {
namespace {

void clearFwxVariables() {
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("FWX_", 0) == 0) {
            names.push_back(text.substr(0, text.find('=')));
        }
    }
    for (const std::string& name : names) {
        unsetenv(name.c_str());
    }
}

}  // namespace

Outcome runFwxQemu(const Run& run) {
    namespace fs = std::filesystem;
    static int serial = 0;
    const fs::path dir =
        fs::path(testing::TempDir()) /
        ("fwx-qemu-run-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::create_directories(dir);
    if (!run.script.empty()) {
        std::ofstream(dir / "tvk.cfg", std::ios::binary) << run.script;
    }
    const std::string errPath = (dir / "stderr").string();
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        return {};
    }
    const std::string executable = hostrun::buildFolder(run.payload) + "/fwx-qemu";
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        clearFwxVariables();
        for (const auto& [name, value] : run.env) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, STDERR_FILENO);
        std::vector<char*> argv = {const_cast<char*>(executable.c_str())};
        for (const std::string& arg : run.args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    int keyboard = input[1];
    Outcome outcome;
    size_t step = 0;
    bool stopped = false;
    bool signalled = false;
    double nextRepeat = run.repeatSeconds;
    for (;;) {
        while (step < run.keys.size() &&
               outcome.out.find(run.keys[step].after) != std::string::npos) {
            const std::string& keys = run.keys[step++].keys;
            if (fwxtest::writeToChild(keyboard, keys.data(), keys.size()) !=
                static_cast<ssize_t>(keys.size())) {
                break;
            }
        }
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!run.repeatKeys.empty() && keyboard >= 0 && now >= nextRepeat) {
            if (fwxtest::writeToChild(keyboard, run.repeatKeys.data(), run.repeatKeys.size()) < 0) {
                break;
            }
            nextRepeat = now + run.repeatSeconds;
        }
        if (step == run.keys.size() && run.endInput && run.repeatKeys.empty() && keyboard >= 0) {
            close(keyboard);
            keyboard = -1;
        }
        if (run.signal != 0 && !signalled &&
            outcome.out.find(run.signalAfter) != std::string::npos) {
            kill(pid, run.signal);
            signalled = true;
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (elapsed > run.timeoutSeconds && !stopped) {
            kill(pid, SIGTERM);
            stopped = true;
        }
        pollfd ready{output[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n > 0) {
            outcome.out.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        }
    }
    if (keyboard >= 0) {
        close(keyboard);
    }
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    outcome.exitCode = stopped ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.err = hostrun::readFile(errPath);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return outcome;
}

}  // namespace qemurun
