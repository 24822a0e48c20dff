// The built fwx as a child process: environment variables of its own, standard input from
// /dev/null, standard output and error captured in files of a scratch folder that is removed
// afterwards, in a session of its own so that it has no controlling terminal. Header only,
// without GoogleTest, so that benchmarks can use it as well.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch_folder.h"
#include "support/standalone_modem.h"

namespace hostrun {

using Variables = std::vector<std::pair<std::string, std::string>>;

struct FwxOutcome {
    int exitCode = -1;      // the exit code, or 1000 + the signal that ended it
    std::string out;        // standard output
    std::string err;        // standard error
    double seconds = 0;     // wall time from start to exit
    double cpuSeconds = 0;  // user and system time the process used
};

class FwxProcess {
  public:
    // Starts fwx with `arguments`; `environment` is added to this process's own, and every
    // FWX_ variable not named in it is taken away. `payload` chooses the build.
    FwxProcess(const std::vector<std::string>& arguments, const Variables& environment,
               Payload payload = Payload::AsBuilt)
        : folder_("run") {
        const std::string executable = fwxPath(payload);
        started_ = std::chrono::steady_clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            for (const char* name : {"FWX_COM1", "FWX_COM2", "FWX_COM3", "FWX_COM4", "FWX_TRACE"}) {
                unsetenv(name);
            }
            for (const auto& [name, value] : environment) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            if (std::freopen("/dev/null", "r", stdin) == nullptr ||
                std::freopen(folder_.file("out").c_str(), "w", stdout) == nullptr ||
                std::freopen(folder_.file("err").c_str(), "w", stderr) == nullptr) {
                _exit(126);
            }
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(executable.c_str()));
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(executable.c_str(), argv.data());
            _exit(127);
        }
    }
    ~FwxProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            finish();
        }
    }
    FwxProcess(const FwxProcess&) = delete;
    FwxProcess& operator=(const FwxProcess&) = delete;

    pid_t pid() const { return pid_; }

    // What fwx has written to standard error so far (unbuffered there: as it happens).
    std::string errorsSoFar() const { return readFile(folder_.file("err")); }

    // True once fwx has ended: looks without waiting, and keeps what it did the first time.
    bool ended() {
        if (pid_ > 0) {
            int status = 0;
            rusage usage{};
            if (wait4(pid_, &status, WNOHANG, &usage) == 0) {
                return false;
            }
            record(status, usage);
        }
        return true;
    }

    // Waits for fwx to end (once), killing it after `limit` seconds, and returns what it did.
    FwxOutcome finish(double limit = 120) {
        const auto deadline = started_ + std::chrono::duration<double>(limit);
        while (!ended()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                int status = 0;
                rusage usage{};
                wait4(pid_, &status, 0, &usage);
                record(status, usage);
                break;
            }
            usleep(2'000);
        }
        return outcome_;
    }

  private:
    void record(int status, const rusage& usage) {
        pid_ = -1;
        outcome_.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        outcome_.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        outcome_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        outcome_.out = readFile(folder_.file("out"));
        outcome_.err = readFile(folder_.file("err"));
    }
    static double seconds(const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    }

    fwxtest::ScratchFolder folder_;
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point started_;
    FwxOutcome outcome_;
};

// Runs fwx to its end, or for `limit` seconds.
inline FwxOutcome runFwx(const std::vector<std::string>& arguments, const Variables& environment,
                         double limit = 120, Payload payload = Payload::AsBuilt) {
    FwxProcess process(arguments, environment, payload);
    return process.finish(limit);
}

}  // namespace hostrun
