// The standalone simulated modem as a child process serving a pty of its own, for runs of the
// real executable in real time (tests and benchmarks alike, so nothing here needs GoogleTest).
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/builds.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace hostrun {

// The whole of a file, empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line of the modem's report ("stage 2 line busy: 99.6"): the number after the colon, or
// -1 when the line is missing.
inline double reportNumber(const std::string& report, const std::string& name) {
    const size_t at = report.find(name + ": ");
    if (at == std::string::npos) {
        return -1;
    }
    return std::atof(report.c_str() + at + name.size() + 2);
}

// fwx-modem serving a pty it makes; `pty` is the path to give to FWX_COMn, empty when the
// modem ended or did not come up within a minute (it comes up at once on a quiet machine, in
// seconds on a busy one with the sanitizers). stop() ends it and returns its report. Its files
// are in a folder of its own, removed with the object. It judges what it receives by the
// payload of the build it is taken from.
struct StandaloneModem {
    fwxtest::ScratchFolder folder;
    std::string pty;
    std::string report;
    fwxtest::ChildProcess process;

    StandaloneModem(const std::string& options, const std::string& tag,
                    Payload payload = Payload::AsBuilt)
        : folder("modem-" + tag),
          report(folder.file("report")),
          process(fwxtest::Command(modemPath(payload), {"--report=" + report, options})
                      .name("fwx-modem")
                      .file(STDOUT_FILENO, folder.file("out"))) {
        const std::string out = folder.file("out");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (pty.empty() && std::chrono::steady_clock::now() < deadline) {
            const std::string line = readFile(out);
            const std::string prefix = "fwx-modem: serving ";
            if (line.rfind(prefix, 0) == 0 && line.back() == '\n') {
                pty = line.substr(prefix.size(), line.size() - prefix.size() - 1);
            } else if (!process.running()) {
                break;
            } else {
                usleep(10'000);
            }
        }
        std::remove(out.c_str());
    }

    // Stops the modem (once) and returns its report.
    std::string stop() {
        process.signal(SIGTERM);
        process.wait();
        return readFile(report);
    }
};

}  // namespace hostrun
