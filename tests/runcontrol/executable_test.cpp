// Runs of the built executable with standard input piped and standard output captured, and
// of copies of it with one byte of an embedded image changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "expected_text.h"
#include "images/images.h"
#include "machines/host/posix/unique_fd.h"
#include "support/child_process.h"
#include "support/pipe_write.h"
#include "support/scratch_folder.h"
#include "support/standalone_modem.h"

namespace {

using fwxtest::answeredNo;
using fwxtest::kBannerAndValidation;
using fwxtest::kCorrupt;
using fwxtest::kUsage;
using fwxtest::settings;

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `executable` with `arguments`, `input` on its standard input, its standard output and
// standard error captured, in a session of its own so that it has no terminal to draw on.
ProcessResult runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::string& input, const char* com2 = nullptr) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    host::UniqueFd inRead(in[0]);
    host::UniqueFd inWrite(in[1]);
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const host::UniqueFd outRead(out[0]);
    host::UniqueFd outWrite(out[1]);
    // Standard error goes to a file, so that a full pipe can never stall the child.
    const fwxtest::ScratchFolder folder("stderr");
    fwxtest::Command command(executable, arguments);
    if (com2 != nullptr) {
        command.set("FWX_COM2", com2);
    }
    fwxtest::ChildProcess child(command.newSession()
                                    .descriptor(STDIN_FILENO, inRead.get())
                                    .descriptor(STDOUT_FILENO, outWrite.get())
                                    .file(STDERR_FILENO, folder.file("err")));
    inRead.reset();
    outWrite.reset();
    if (!input.empty()) {
        // A run that ends before it reads (a damaged image) may have closed its end already.
        const ssize_t written = fwxtest::writeToChild(inWrite.get(), input.data(), input.size());
        const int error = errno;
        EXPECT_TRUE(written == static_cast<ssize_t>(input.size()) ||
                    (written < 0 && error == EPIPE))
            << written;
    }
    inWrite.reset();
    ProcessResult result;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(outRead.get(), buffer, sizeof buffer)) > 0) {
        result.out.append(buffer, static_cast<size_t>(got));
    }
    const fwxtest::Ending ending = child.wait();
    result.exitCode = ending.signal() != 0 ? 1000 + ending.signal() : ending.code();
    result.err = hostrun::readFile(folder.file("err"));
    return result;
}

// With the simulated modem on COM2: a device that is not there would stop fwx before the
// question.
ProcessResult runFwx(const std::vector<std::string>& arguments, const std::string& input) {
    return runProcess(FWX_EXECUTABLE, arguments, input, "sim:fast");
}

const std::string kDefaults = settings(" 2", " 3", "2F8", "57600");

TEST(Executable, answers_the_confirmation_from_piped_input) {
    const ProcessResult run = runFwx({}, "N");
    EXPECT_EQ(run.out, answeredNo(kDefaults));
    EXPECT_EQ(run.exitCode, 1);
}

TEST(Executable, takes_the_end_of_its_input_as_no) {
    const ProcessResult run = runFwx({"/b=19200"}, "");
    EXPECT_EQ(run.out, answeredNo(settings(" 2", " 3", "2F8", "19200")));
    EXPECT_EQ(run.exitCode, 1);
}

TEST(Executable, prints_the_usage_text_for_help) {
    const ProcessResult run = runFwx({"/?"}, "");
    EXPECT_EQ(run.out, kUsage + " OK\n");
    EXPECT_EQ(run.exitCode, 3);
}

TEST(Executable, reports_an_argument_error_with_its_exit_code) {
    const ProcessResult run = runFwx({"/c=9", "/b=9600"}, "");
    EXPECT_EQ(run.out, "  ERROR(09) Unsupported COM port\n");
    EXPECT_EQ(run.exitCode, 9);
}

TEST(Executable, ends_a_quiet_download_with_nothing_wired_in_a_failed_handshake) {
    const ProcessResult run = runProcess(FWX_EXECUTABLE, {"/q"}, "", "");
    EXPECT_EQ(run.out, "  Looking for modem...\n  ERROR(15) Handshake failed\n");
    EXPECT_EQ(run.exitCode, 15);
}

// The final status becomes the process's exit code, a status that is no success never exits
// with 0, and a sign-extended modem byte exits with the byte's value. The simulated modem in
// virtual time stands at COM2 and sends the bytes that give each status.
struct ExitRun {
    const char* name;
    const char* com2;
    std::string out;
    int exitCode;
};

TEST(Executable, exits_with_the_final_status_by_the_exit_code_rule) {
    const std::string looking = "  Looking for modem...\n";
    const std::string unknown = "  ERROR(31) Unknown message encountered\n\n";
    const ExitRun runs[] = {
        {"success", "sim:fast",
         looking + "  Waiting for modem to reset...\n" + looking +
             "  Modem reports successful download!\n",
         0},
        {"verdict_0", "sim:fast,verdict=0", looking + unknown, 31},
        {"second_erase_report_0", "sim:fast,erase2=0", looking + unknown, 31},
        {"verdict_0x90", "sim:fast,verdict=0x90", looking + unknown, 144},
        {"unexpected_byte_in_the_stream", "sim:fast,inband=0@1000", looking + unknown, 32},
    };
    for (const ExitRun& r : runs) {
        const ProcessResult run = runProcess(FWX_EXECUTABLE, {"/q"}, "", r.com2);
        EXPECT_EQ(run.out, r.out) << r.name;
        EXPECT_EQ(run.exitCode, r.exitCode) << r.name;
    }
}

// A copy of the executable with one byte flipped inside an embedded image, found by a run of
// its bytes that occurs once in the file.
class PatchedExecutable {
  public:
    PatchedExecutable(const uint8_t* image, size_t length, const std::string& name) {
        std::ifstream in(FWX_EXECUTABLE, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t middle = length / 2;
        const std::string needle(reinterpret_cast<const char*>(image + middle), 64);
        const size_t at = bytes.find(needle);
        found_ = at != std::string::npos && bytes.find(needle, at + 1) == std::string::npos;
        if (!found_) {
            return;
        }
        bytes[at + 10] = static_cast<char>(bytes[at + 10] ^ 0x5A);
        path_ = std::filesystem::temp_directory_path() /
                ("fwx-" + name + "-" + std::to_string(getpid()));
        std::ofstream(path_, std::ios::binary) << bytes;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    }
    ~PatchedExecutable() {
        if (!path_.empty()) {
            std::filesystem::remove(path_);
        }
    }
    bool found() const { return found_; }
    ProcessResult run(const std::vector<std::string>& arguments, const std::string& input,
                      const char* com2 = nullptr) {
        return runProcess(path_.string(), arguments, input, com2);
    }

  private:
    bool found_ = false;
    std::filesystem::path path_;
};

TEST(Executable, a_changed_modem_code_byte_ends_every_run_with_status_30) {
    PatchedExecutable patched(ModemCodeImage.starts[0], ModemCodeImage.lengths[0], "modemcode");
    ASSERT_TRUE(patched.found()) << "the modem code's bytes are not in the executable once";
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const std::string bannerBeforeValidation =
        kBannerAndValidation.substr(0, kBannerAndValidation.find("Validation sequence passed"));
    const Case cases[] = {
        {{"/?"}, kUsage + " OK\n" + kCorrupt},
        {{}, bannerBeforeValidation + kCorrupt},
        {{"/q"}, kCorrupt},
        {{"/c=9"}, "  ERROR(09) Unsupported COM port\n" + kCorrupt},
    };
    for (const Case& c : cases) {
        const ProcessResult run = patched.run(c.arguments, "Y");
        EXPECT_EQ(run.out, c.out) << (c.arguments.empty() ? "" : c.arguments[0]);
        EXPECT_EQ(run.exitCode, 30) << (c.arguments.empty() ? "" : c.arguments[0]);
    }
}

// The chosen port's device is looked at only for a run that goes on to a download, and one that
// is not there is said on standard error, so an empty standard error shows that no port was
// looked at, let alone touched.
TEST(Executable, a_changed_modem_code_byte_ends_the_run_before_any_port_is_touched) {
    PatchedExecutable patched(ModemCodeImage.starts[0], ModemCodeImage.lengths[0], "untouched");
    ASSERT_TRUE(patched.found()) << "the modem code's bytes are not in the executable once";
    const char* missingTty = "/nonexistent/fwx-audit-tty";
    const ProcessResult corrupt = patched.run({"/q"}, "", missingTty);
    EXPECT_EQ(corrupt.out, kCorrupt);
    EXPECT_EQ(corrupt.exitCode, 30);
    EXPECT_EQ(corrupt.err, "");

    // The same run with the image intact looks at the port and stops there.
    const ProcessResult intact = runProcess(FWX_EXECUTABLE, {"/q"}, "", missingTty);
    EXPECT_EQ(intact.exitCode, 64);
    EXPECT_NE(intact.err.find(missingTty), std::string::npos) << intact.err;
}

TEST(Executable, a_changed_loader_byte_passes_validation) {
    PatchedExecutable patched(LoaderImage.start, LoaderImage.length, "loader");
    ASSERT_TRUE(patched.found()) << "the loader's bytes are not in the executable once";
    const ProcessResult help = patched.run({"/?"}, "");
    EXPECT_EQ(help.out, kUsage + " OK\n");
    EXPECT_EQ(help.exitCode, 3);
    const ProcessResult refused = patched.run({}, "N", "sim:fast");
    EXPECT_EQ(refused.out, answeredNo(kDefaults));
    EXPECT_EQ(refused.exitCode, 1);
}

}  // namespace
