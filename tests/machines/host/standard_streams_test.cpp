// The executables' standard streams: an answer that cannot be written is an error said on
// standard error, and a standard descriptor that was closed at the start never becomes the
// modem's device or the trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/builds.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/standalone_modem.h"

namespace {

TEST(StandardStreams, an_answer_to_a_full_standard_output_is_an_error_said_on_standard_error) {
    fwxtest::ScratchFolder folder("streams-full");
    for (const std::string& program : {hostrun::fwxPath(hostrun::Payload::AsBuilt),
                                       hostrun::modemPath(hostrun::Payload::AsBuilt)}) {
        for (const char* option : {"--version", "--help", "--list-ports"}) {
            SCOPED_TRACE(program + " " + option);
            fwxtest::ChildProcess run(fwxtest::Command(program, {option})
                                          .file(STDOUT_FILENO, "/dev/full")
                                          .file(STDERR_FILENO, folder.file("err")));
            EXPECT_EQ(run.wait().code(), 74);
            const std::string err = hostrun::readFile(folder.file("err"));
            EXPECT_NE(err.find(": standard output: No space left on device\n"), std::string::npos)
                << err;
        }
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
        std::unique_ptr<fwxtest::ChildProcess> fwx;
    };
    std::vector<Run> runs;
    for (const int closed : {0, 1, 2}) {
        Run r{closed,
              std::make_unique<hostrun::StandaloneModem>("", "closed-" + std::to_string(closed),
                                                         hostrun::Payload::Short),
              std::make_unique<fwxtest::ScratchFolder>("closed-run-" + std::to_string(closed)),
              nullptr};
        ASSERT_FALSE(r.modem->pty.empty());
        fwxtest::Command fwx(hostrun::fwxPath(hostrun::Payload::Short), {"/q", "/b=115200"});
        fwx.set("FWX_COM2", r.modem->pty)
            .set("FWX_TRACE", r.folder->file("trace"))
            .set("FWX_ALLOW_TEST_IMAGE", "1")
            .closed(closed);
        // What fwx writes on the streams left open goes to files, for a failure to show.
        for (const int fd : {1, 2}) {
            if (fd != closed) {
                fwx.file(fd, r.folder->file("fd" + std::to_string(fd)));
            }
        }
        r.fwx = std::make_unique<fwxtest::ChildProcess>(fwx);
        runs.push_back(std::move(r));
    }
    for (Run& r : runs) {
        SCOPED_TRACE("descriptor " + std::to_string(r.closed) + " closed");
        const fwxtest::Ending ending = r.fwx->wait();
        EXPECT_TRUE(ending.exited() && ending.code() == 0)
            << ending.status << "\n"
            << hostrun::readFile(r.folder->file("fd1")) << hostrun::readFile(r.folder->file("fd2"));
        const std::string report = r.modem->stop();
        EXPECT_NE(report.find("stage 2 flash matched: yes"), std::string::npos) << report;
        const std::string trace = hostrun::readFile(r.folder->file("trace"));
        EXPECT_EQ(trace.find("Validation"), std::string::npos) << "standard output in the trace";
        EXPECT_NE(trace.find("PC->modem"), std::string::npos) << trace.substr(0, 200);
    }
}

}  // namespace
