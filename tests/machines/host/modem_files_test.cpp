// fwx-modem's --report and --flash: a file that cannot be written is refused at the start,
// and one that fails at the end is said, never lost in silence.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/builds.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/standalone_modem.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string err;
};

// Runs fwx-modem with `argument` until it ends or, once it serves, until SIGTERM ends it.
Outcome runModem(const fwxtest::ScratchFolder& folder, const std::string& argument) {
    const std::string out = folder.file("out");
    const std::string err = folder.file("err");
    fwxtest::ChildProcess modem(
        fwxtest::Command(hostrun::modemPath(hostrun::Payload::Short), {argument})
            .name("fwx-modem")
            .file(STDOUT_FILENO, out)
            .file(STDERR_FILENO, err));
    // Up to 300 waits of 10 ms give the modem about 3 s to end or to say it serves; after that it
    // gets SIGTERM either way.
    for (int tries = 0; tries < 300; ++tries) {
        // The wait is also the loop's pause. A modem that refuses its argument returns here with
        // its own exit code, never signalled.
        if (const auto ended = modem.wait(std::chrono::milliseconds(10))) {
            return Outcome{ended->code(), hostrun::readFile(err)};
        }
        if (hostrun::readFile(out).find("serving") != std::string::npos) {
            break;
        }
    }
    modem.signal(SIGTERM);
    // Braces evaluate left to right, so the modem has ended before its errors are read, and they
    // include what it says while ending.
    return Outcome{modem.wait().code(), hostrun::readFile(err)};
}

TEST(ModemFiles, a_report_or_flash_file_that_cannot_be_made_is_refused_before_serving) {
    fwxtest::ScratchFolder folder("modem-files");
    // The first two cases have no value, the third lacks its parent folder, and the fourth names a
    // folder where a file is needed.
    const struct {
        std::string argument;
        std::string said;
    } cases[] = {
        {"--report=", "fwx-modem: --report: the value is empty\n"},
        {"--flash=", "fwx-modem: --flash: the value is empty\n"},
        {"--report=" + folder.file("missing/report"),
         "fwx-modem: --report=" + folder.file("missing/report") + ": No such file or directory\n"},
        {"--flash=" + folder.path(), "fwx-modem: --flash=" + folder.path() + ": Is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const Outcome run = runModem(folder, c.argument);
        EXPECT_EQ(run.exitCode, 64);
        // The whole of stderr is compared, so an extra line fails the case too.
        EXPECT_EQ(run.err, c.said);
    }
    // A refused path must not leave its parent folder behind.
    EXPECT_FALSE(fs::exists(folder.file("missing")));
}

TEST(ModemFiles, a_report_that_fails_at_the_end_is_said_and_ends_1) {
    fwxtest::ScratchFolder folder("modem-files-full");
    // On Linux /dev/full opens for writing but fails each write with ENOSPC, so the error comes
    // when the report is written, not at the start.
    const Outcome run = runModem(folder, "--report=/dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fwx-modem: /dev/full: cannot be written: No space left on device\n");
}

}  // namespace
