// fwx-station as a child process for the tests of its runs: it runs the short payload's fwx,
// its standard output and error go to files of a scratch folder (which also holds its station
// files, logs and kept output), and it reads no station or port file of the machine's.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/builds.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/standalone_modem.h"

namespace stationrun {

using Clock = std::chrono::steady_clock;

// Erase, verify and restart take little time, so that a unit's run is mostly its streams.
inline const std::string kQuick = "erasetime=100,verifytime=50,restartdelay=100,bootdelay=100";

inline std::string stationPath() {
    return std::string(FWX_BINARY_DIR) + "/fwx-station";
}

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class StationRun {
  public:
    // Starts fwx-station with `arguments` after `--fwx FWX`; `folder` holds its files and is
    // its XDG configuration home, and its working folder.
    StationRun(const fwxtest::ScratchFolder& folder, const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment = {})
        : folder_(folder), child_(command(arguments, environment)) {}

    pid_t pid() const { return child_.pid(); }
    void signal(int number) { child_.signal(number); }
    std::string outSoFar() const { return hostrun::readFile(folder_.file("station.out")); }

    // How much it has written to standard output so far, for waitForOutput.
    size_t mark() const { return outSoFar().size(); }

    // Waits until standard output holds `text` after its first `from` bytes (true), or
    // `seconds` have passed or the station has ended (false).
    bool waitForOutput(const std::string& text, double seconds = 60, size_t from = 0) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (outSoFar().find(text, from) != std::string::npos) {
                return true;
            }
            if (!child_.running()) {
                return outSoFar().find(text, from) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Waits for the station to end, killing it after `seconds`.
    Outcome finish(double seconds = 120) {
        if (!child_.wait(std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(seconds)))) {
            child_.kill();
        }
        Outcome outcome;
        outcome.exitCode = child_.ending() ? child_.ending()->code() : -1;
        outcome.out = outSoFar();
        outcome.err = hostrun::readFile(folder_.file("station.err"));
        return outcome;
    }

  private:
    fwxtest::Command command(const std::vector<std::string>& arguments,
                             const std::vector<std::pair<std::string, std::string>>& environment) {
        std::vector<std::string> words = {"--fwx", hostrun::fwxPath(hostrun::Payload::Short)};
        words.insert(words.end(), arguments.begin(), arguments.end());
        fwxtest::Command station(stationPath(), words);
        station.name("fwx-station")
            .unsetPrefix("FWX_")
            .set("FWX_ALLOW_TEST_IMAGE", "1")
            .set("XDG_CONFIG_HOME", folder_.path())
            .set("XDG_CONFIG_DIRS", folder_.file("system"))
            .set("TMPDIR", folder_.path());
        for (const auto& [name, value] : environment) {
            station.set(name, value);
        }
        station.newSession()
            .folder(folder_.path())
            .file(STDIN_FILENO, "/dev/null")
            .file(STDOUT_FILENO, folder_.file("station.out"))
            .file(STDERR_FILENO, folder_.file("station.err"));
        return station;
    }

    const fwxtest::ScratchFolder& folder_;
    fwxtest::ChildProcess child_;
};

// A standalone modem with `options` on a pty of its own, judging the short payload.
inline std::unique_ptr<hostrun::StandaloneModem> modem(const std::string& options,
                                                       const std::string& tag) {
    return std::make_unique<hostrun::StandaloneModem>(options, "station-" + tag,
                                                      hostrun::Payload::Short);
}

// The lines of `text` that hold `what`.
inline std::vector<std::string> linesWith(const std::string& text, const std::string& what) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, end - start);
        if (line.find(what) != std::string::npos) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

}  // namespace stationrun
