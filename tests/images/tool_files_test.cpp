// The payload tools treat every path as the user's data: an output is a regular file or
// nothing yet and is written whole or not at all, an input is a regular file of a size the
// tool can use, and standard output that cannot be written ends the tool with 74.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "images/tool_run.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kPack = FWX_PACK;
const std::string kEmbed = FWX_HEXEMBED;
const std::string kPayloadgen = FWX_PAYLOADGEN;
const std::string kFwx = std::string(FWX_BINARY_DIR) + "/fwx";
const std::string kLoader = std::string(FWX_SOURCE_DIR) + "/tests/payload/loader.hex";
const std::string kModemCode = std::string(FWX_SOURCE_DIR) + "/tests/payload/modemcode.hex";

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

size_t lines(const std::string& text) {
    size_t n = 0;
    for (const char c : text) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

class ToolFiles : public testing::Test {
  protected:
    // The names in the folder, so that a test sees a temporary file left behind.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }
    std::string packCommand(const std::string& input, const std::string& output) const {
        return kPack + " " + quoted(kLoader) + " " + quoted(kModemCode) + " " + quoted(input) +
               " " + quoted(output);
    }
    // Each tool's command that writes `output`, by name.
    std::vector<std::pair<std::string, std::string>> writers(const std::string& output) const {
        return {
            {"fwx-pack", packCommand(kFwx, output)},
            {"hexembed",
             kEmbed + " " + quoted(kLoader) + " " + quoted(kModemCode) + " " + quoted(output)},
            {"payloadgen", kPayloadgen + " --short " + quoted(output) + " " + quoted(output)},
        };
    }

    fwxtest::ScratchFolder folder_{"tool-files"};
    const std::string dir_ = folder_.path();
};

// What stands where the output goes is refused with one line, and stays as it was: a device
// node named as the output must never be replaced.
TEST_F(ToolFiles, an_output_that_is_not_a_regular_file_is_refused_and_left_as_it_was) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir_ + "/folder";
    fs::create_directory(folder);
    const std::string victim = dir_ + "/victim";
    std::ofstream(victim) << "the user's file\n";
    const std::string link = dir_ + "/link";
    fs::create_symlink(victim, link);
    std::vector<std::pair<std::string, const char*>> outputs = {
        {fifo, "is a FIFO, not a regular file"},
        {folder, "is a folder, not a regular file"},
        {link, "is a symbolic link, not a regular file"},
    };
    // A device node of the test's own (root only may make one), of the kind /dev/null is.
    const std::string device = dir_ + "/null";
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        outputs.emplace_back(device, "is a character device, not a regular file");
    }
    const std::set<std::string> before = names();
    for (const auto& [output, says] : outputs) {
        for (const auto& [tool, command] : writers(output)) {
            SCOPED_TRACE(tool + " to " + output);
            const ToolRun run = runTool("timeout 20 " + command);
            EXPECT_EQ(run.exitCode, 1) << run.output;
            EXPECT_NE(run.output.find(output + ": " + says), std::string::npos) << run.output;
            EXPECT_EQ(lines(run.output), 1u) << run.output;
            EXPECT_EQ(names(), before);
        }
    }
    struct stat info {};
    EXPECT_TRUE(::lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(readAll(victim) == "the user's file\n") << "the link was written through";
    if (fs::exists(device)) {
        EXPECT_TRUE(::lstat(device.c_str(), &info) == 0 && S_ISCHR(info.st_mode));
    }
}

// The temporary file is made with a name nobody can plant a link at beforehand, and none is
// left: the name the tools once used, with a link planted there, leads nowhere.
TEST_F(ToolFiles, a_link_planted_beside_the_output_is_not_written_through) {
    const std::string victim = dir_ + "/victim";
    std::ofstream(victim) << "the user's file\n";
    const std::string output = dir_ + "/out";
    fs::create_symlink(victim, output + ".part");
    const std::set<std::string> before = names();
    for (const auto& [tool, command] : writers(output)) {
        SCOPED_TRACE(tool);
        const ToolRun run = runTool(command);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(readAll(victim) == "the user's file\n") << "the link was written through";
        std::set<std::string> expected = before;
        expected.insert("out");
        EXPECT_EQ(names(), expected);
        fs::remove(output);
    }
}

// Under a file-size limit the write fails with EFBIG, said in one line, rather than SIGXFSZ
// killing the tool with half a file left; the output stays as it was.
TEST_F(ToolFiles, a_file_size_limit_is_said_and_leaves_nothing_behind) {
    const std::string output = dir_ + "/out";
    std::ofstream(output) << "as it was\n";
    for (const auto& [tool, command] : writers(output)) {
        SCOPED_TRACE(tool);
        // One or two KiB (blocks of 512 or 1,024 bytes as the shell counts), less than any file
        // each tool writes.
        const ToolRun run = runTool("ulimit -f 2; " + command);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(output + ": File too large"), std::string::npos) << run.output;
        EXPECT_EQ(lines(run.output), 1u) << run.output;
        EXPECT_EQ(readAll(output), "as it was\n");
        EXPECT_EQ(names(), std::set<std::string>{"out"});
    }
}

// A folder, a device that never ends, a FIFO nobody writes, a file too large for what it
// should be: each refused at once with one line, nothing written.
TEST_F(ToolFiles, an_input_that_is_not_a_regular_file_of_a_usable_size_is_refused_at_once) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir_ + "/huge.hex";
    {
        std::ofstream file(huge);
        for (int i = 0; i < 100000; ++i) {
            file << ":100000000000000000000000000000000000000000\n";
        }
    }
    const std::string out = dir_ + "/out";
    const std::string modemCode = quoted(kModemCode);
    const struct {
        const char* name;
        std::string command;
        std::string says;
    } cases[] = {
        {"folder_shown", kPack + " --show " + quoted(dir_), dir_ + ": is a folder"},
        {"folder_input", packCommand(dir_, out), dir_ + ": is a folder"},
        {"zero_input", packCommand("/dev/zero", out), "/dev/zero: is a character device"},
        {"fifo_input", packCommand(fifo, out), fifo + ": is a FIFO"},
        {"zero_payload", kPack + " /dev/zero " + modemCode + " " + quoted(kFwx) + " " + quoted(out),
         "/dev/zero: is a character device"},
        {"zero_embedded", kEmbed + " " + modemCode + " /dev/zero " + quoted(out),
         "/dev/zero: is a character device"},
        {"fifo_payload",
         kPack + " " + quoted(fifo) + " " + modemCode + " " + quoted(kFwx) + " " + quoted(out),
         fifo + ": is a FIFO"},
        {"huge_payload",
         kPack + " " + quoted(kLoader) + " " + quoted(huge) + " " + quoted(kFwx) + " " +
             quoted(out),
         huge + ": larger than 1,022,349 bytes, too large for a payload of 393,210 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool("timeout 20 " + c.command);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(lines(run.output), 1u) << run.output;
        EXPECT_FALSE(fs::exists(out));
    }
}

// An answer that cannot be written ends 74, as fwx's do; a full device is no success.
TEST_F(ToolFiles, standard_output_that_cannot_be_written_ends_74) {
    for (const std::string& command :
         {kPack + " --help", kPack + " --version", kPack + " --show " + quoted(kFwx),
          packCommand(kFwx, dir_ + "/out")}) {
        SCOPED_TRACE(command);
        const ToolRun run = runTool("{ " + command + " >/dev/full; }");
        EXPECT_EQ(run.exitCode, 74) << run.output;
        EXPECT_NE(run.output.find("fwx-pack: standard output: No space left on device"),
                  std::string::npos)
            << run.output;
    }
}

}  // namespace
