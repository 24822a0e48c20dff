// The built fwx as a child process: environment variables of its own, standard input from
// /dev/null, standard output and error captured in files of a scratch folder that is removed
// afterwards, in a session of its own so that it has no controlling terminal. Header only,
// without GoogleTest, so that benchmarks can use it as well.
#pragma once

#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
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
    // FWX_ variable not named in it is taken away, but for FWX_ALLOW_TEST_IMAGE=1. `payload`
    // chooses the build.
    FwxProcess(const std::vector<std::string>& arguments, const Variables& environment,
               Payload payload = Payload::AsBuilt)
        : FwxProcess(Program{{fwxPath(payload)}, ""}, arguments, environment) {}

    // What runs in place of the built fwx: a program and the words before fwx's arguments
    // (wine, its prefix and fwx.exe, for instance), the folder it runs in (empty: this
    // process's own) and a descriptor of ours that is its standard input (-1: /dev/null).
    struct Program {
        std::vector<std::string> words;
        std::string folder;
        int input = -1;
    };
    FwxProcess(const Program& program, const std::vector<std::string>& arguments,
               const Variables& environment)
        : folder_("run"),
          started_(std::chrono::steady_clock::now()),
          child_(command(program, arguments, environment)) {}

    pid_t pid() const { return child_.pid(); }

    // What fwx has written to standard error so far (unbuffered there: as it happens).
    std::string errorsSoFar() const { return readFile(folder_.file("err")); }
    // ... and to standard output.
    std::string outputSoFar() const { return readFile(folder_.file("out")); }

    // True once fwx has ended: looks without waiting, and keeps what it did the first time.
    bool ended() {
        if (child_.running()) {
            return false;
        }
        record();
        return true;
    }

    // Waits for fwx to end (once), killing it after `limit` seconds, and returns what it did.
    FwxOutcome finish(double limit = 120) {
        const auto deadline = started_ + std::chrono::duration<double>(limit);
        if (!child_.wait(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                deadline - std::chrono::steady_clock::now()))) {
            child_.kill();
        }
        record();
        return outcome_;
    }

  private:
    fwxtest::Command command(const Program& program, const std::vector<std::string>& arguments,
                             const Variables& environment) const {
        std::vector<std::string> words(program.words.begin() + 1, program.words.end());
        words.insert(words.end(), arguments.begin(), arguments.end());
        fwxtest::Command fwx(program.words.front(), words);
        for (const char* name : {"FWX_COM1", "FWX_COM2", "FWX_COM3", "FWX_COM4", "FWX_TRACE"}) {
            fwx.unset(name);
        }
        // The builds under test carry test images, which go to a device (a pty fwx-modem
        // serves) only when allowed; a test of the refusal sets the variable empty.
        fwx.set("FWX_ALLOW_TEST_IMAGE", "1");
        for (const auto& [name, value] : environment) {
            fwx.set(name, value);
        }
        if (!program.folder.empty()) {
            fwx.folder(program.folder);
        }
        if (program.input >= 0) {
            fwx.descriptor(STDIN_FILENO, program.input);
        } else {
            fwx.file(STDIN_FILENO, "/dev/null");
        }
        fwx.newSession()
            .file(STDOUT_FILENO, folder_.file("out"))
            .file(STDERR_FILENO, folder_.file("err"));
        return fwx;
    }
    void record() {
        if (recorded_) {
            return;
        }
        recorded_ = true;
        const fwxtest::Ending ending = child_.ending().value_or(fwxtest::Ending{});
        outcome_.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        const rusage& usage = child_.usage();
        outcome_.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        outcome_.exitCode = ending.signal() != 0 ? 1000 + ending.signal() : ending.code();
        outcome_.out = readFile(folder_.file("out"));
        outcome_.err = readFile(folder_.file("err"));
    }
    static double seconds(const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    }

    fwxtest::ScratchFolder folder_;
    std::chrono::steady_clock::time_point started_;
    fwxtest::ChildProcess child_;
    bool recorded_ = false;
    FwxOutcome outcome_;
};

// Runs fwx to its end, or for `limit` seconds.
inline FwxOutcome runFwx(const std::vector<std::string>& arguments, const Variables& environment,
                         double limit = 120, Payload payload = Payload::AsBuilt) {
    FwxProcess process(arguments, environment, payload);
    return process.finish(limit);
}

}  // namespace hostrun
