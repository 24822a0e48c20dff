// fwx-modem's --report and --flash: a file that cannot be written is refused at the start,
// and one that fails at the end is said, never lost in silence; a FIFO is served without
// waiting for its reader.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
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

// Runs fwx-modem with `argument` until it ends or, once it serves, until SIGTERM ends it; with
// a file-size limit of `sizeLimit` bytes when it is not 0.
Outcome runModem(const fwxtest::ScratchFolder& folder, const std::string& argument,
                 size_t sizeLimit = 0) {
    const std::string out = folder.file("out");
    const std::string err = folder.file("err");
    const std::string modemPath = hostrun::modemPath(hostrun::Payload::Short);
    fwxtest::ChildProcess modem(
        (sizeLimit == 0
             ? fwxtest::Command(modemPath, {argument})
             : fwxtest::Command(
                   "/bin/sh",
                   {"-c", "ulimit -f " + std::to_string(sizeLimit / 512) + "; exec \"$0\" \"$1\"",
                    modemPath, argument}))
            .file(STDOUT_FILENO, out)
            .file(STDERR_FILENO, err));
    for (int tries = 0; tries < 300; ++tries) {
        if (const auto ended = modem.wait(std::chrono::milliseconds(10))) {
            return Outcome{ended->code(), hostrun::readFile(err)};
        }
        if (hostrun::readFile(out).find("serving") != std::string::npos) {
            break;
        }
    }
    modem.signal(SIGTERM);
    return Outcome{modem.wait().code(), hostrun::readFile(err)};
}

TEST(ModemFiles, a_report_or_flash_file_that_cannot_be_made_is_refused_before_serving) {
    fwxtest::ScratchFolder folder("modem-files");
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = folder.file("link");
    fs::create_symlink(folder.file("elsewhere"), link);
    const struct {
        std::string argument;
        std::string said;
    } cases[] = {
        {"--report=", "fwx-modem: --report: the value is empty\n"},
        {"--flash=", "fwx-modem: --flash: the value is empty\n"},
        {"--report=" + folder.file("missing/report"),
         "fwx-modem: --report=" + folder.file("missing/report") + ": No such file or directory\n"},
        {"--flash=" + folder.path(),
         "fwx-modem: --flash=" + folder.path() + ": is a folder, not a regular file\n"},
        {"--flash=/dev/null",
         "fwx-modem: --flash=/dev/null: is a character device, not a regular file\n"},
        {"--report=" + link,
         "fwx-modem: --report=" + link + ": is a symbolic link, not a regular file\n"},
        // Opened without waiting: a FIFO nobody reads would otherwise hold the modem before it
        // serves.
        {"--report=" + fifo, "fwx-modem: --report=" + fifo + ": a FIFO nobody reads\n"},
        {"--flash=" + fifo, "fwx-modem: --flash=" + fifo + ": a FIFO nobody reads\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const Outcome run = runModem(folder, c.argument);
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_EQ(run.err, c.said);
    }
    EXPECT_FALSE(fs::exists(folder.file("missing")));
    EXPECT_FALSE(fs::exists(folder.file("elsewhere")));
}

// The flash image (1,088 KiB) past a file-size limit: said, ending 1, and the file it would
// have replaced is as it was, with nothing left beside it.
TEST(ModemFiles, a_flash_image_that_fails_at_the_end_is_said_and_ends_1) {
    fwxtest::ScratchFolder folder("modem-files-limit");
    const std::string flash = folder.file("flash");
    std::ofstream(flash) << "as it was\n";
    const Outcome run = runModem(folder, "--flash=" + flash, 64 * 1024);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fwx-modem: " + flash + ": File too large\n");
    EXPECT_EQ(hostrun::readFile(flash), "as it was\n");
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"err", "flash", "out"}));
}

// A FIFO with a reader is opened at once and gets the report when the modem stops.
TEST(ModemFiles, a_report_to_a_fifo_is_served_without_waiting_and_read_at_the_end) {
    fwxtest::ScratchFolder folder("modem-files-fifo");
    const std::string fifo = folder.file("report");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string read = folder.file("read");
    fwxtest::ChildProcess reader(fwxtest::Command("/bin/cat", {fifo}).file(STDOUT_FILENO, read));
    // The reader opens its end as it starts; until then the FIFO has nobody reading it.
    Outcome run;
    for (int tries = 0; tries < 100; ++tries) {
        run = runModem(folder, "--report=" + fifo);
        if (run.err.find("a FIFO nobody reads") == std::string::npos) {
            break;
        }
        usleep(20'000);
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    reader.wait();
    EXPECT_EQ(hostrun::readFile(read).rfind("downloads begun: 0 ", 0), 0u)
        << hostrun::readFile(read);
    EXPECT_NE(hostrun::readFile(read).find("\nstage 1 stream bytes: 0\n"), std::string::npos)
        << hostrun::readFile(read);
}

}  // namespace
