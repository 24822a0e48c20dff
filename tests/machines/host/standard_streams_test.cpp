// The executables' standard streams: an answer that cannot be written is an error said on
// standard error, and a standard descriptor that was closed at the start never becomes the
// modem's device or the trace.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/builds.h"
#include "support/scratch_folder.h"
#include "support/standalone_modem.h"

namespace {

struct Outcome {
    int exitCode = -1;
    std::string err;
};

// Runs `command` through the shell with standard error into a file of `folder`.
Outcome shell(const fwxtest::ScratchFolder& folder, const std::string& command) {
    const std::string err = folder.file("err");
    const int status = std::system((command + " 2>" + err).c_str());
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, hostrun::readFile(err)};
}

TEST(StandardStreams, an_answer_to_a_full_standard_output_is_an_error_said_on_standard_error) {
    fwxtest::ScratchFolder folder("streams-full");
    const std::string fwx = hostrun::fwxPath(hostrun::Payload::AsBuilt);
    const std::string modem = hostrun::modemPath(hostrun::Payload::AsBuilt);
    for (const std::string& command :
         {fwx + " --version", fwx + " --help", fwx + " --list-ports", modem + " --version",
          modem + " --help", modem + " --list-ports"}) {
        SCOPED_TRACE(command);
        const Outcome run = shell(folder, command + " >/dev/full");
        EXPECT_EQ(run.exitCode, 74);
        EXPECT_NE(run.err.find(": standard output: No space left on device\n"), std::string::npos)
            << run.err;
    }
}

// fwx started with descriptor 0, 1 or 2 closed downloads as with all three open: the modem's
// pty does not become that descriptor (and so is not refused as the terminal), and with
// standard output closed the trace does not become standard output either.
TEST(StandardStreams, a_closed_standard_descriptor_is_never_the_modem_or_the_trace) {
    struct Run {
        int closed;
        std::unique_ptr<hostrun::StandaloneModem> modem;
        std::unique_ptr<fwxtest::ScratchFolder> folder;
        pid_t pid = -1;
    };
    std::vector<Run> runs;
    for (const int closed : {0, 1, 2}) {
        Run r{closed,
              std::make_unique<hostrun::StandaloneModem>("", "closed-" + std::to_string(closed),
                                                         hostrun::Payload::Short),
              std::make_unique<fwxtest::ScratchFolder>("closed-run-" + std::to_string(closed))};
        ASSERT_FALSE(r.modem->pty.empty());
        // What fwx writes on the streams left open goes to files, for a failure to show.
        std::string streams;
        for (const int fd : {1, 2}) {
            if (fd != closed) {
                streams +=
                    " " + std::to_string(fd) + ">" + r.folder->file("fd" + std::to_string(fd));
            }
        }
        const std::string command = "FWX_COM2=" + r.modem->pty +
                                    " FWX_TRACE=" + r.folder->file("trace") + " exec " +
                                    hostrun::fwxPath(hostrun::Payload::Short) + " /q /b=115200 " +
                                    std::to_string(closed) + ">&-" + streams;
        r.pid = fork();
        if (r.pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        runs.push_back(std::move(r));
    }
    for (Run& r : runs) {
        SCOPED_TRACE("descriptor " + std::to_string(r.closed) + " closed");
        int status = 0;
        waitpid(r.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << status << "\n"
            << hostrun::readFile(r.folder->file("fd1")) << hostrun::readFile(r.folder->file("fd2"));
        const std::string report = r.modem->stop();
        EXPECT_NE(report.find("stage 2 flash matched: yes"), std::string::npos) << report;
        const std::string trace = hostrun::readFile(r.folder->file("trace"));
        EXPECT_EQ(trace.find("Validation"), std::string::npos) << "standard output in the trace";
        EXPECT_NE(trace.find("PC->modem"), std::string::npos) << trace.substr(0, 200);
    }
}

}  // namespace
