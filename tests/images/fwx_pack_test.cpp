// fwx-pack: another release of the payloads into a built fwx (and the bare PC's kernel and
// boot image), with no compiler.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "images/tool_run.h"
#include "support/scratch_folder.h"

namespace {

const std::string kPack = FWX_PACK;
const std::string kSource = FWX_SOURCE_DIR;
const std::string kBuild = FWX_BINARY_DIR;
const std::string kLoader = kSource + "/tests/payload/loader.hex";
const std::string kModemCode = kSource + "/tests/payload/modemcode.hex";
const std::string kWrote =
    ": release 2.1, modem code CRC-16 0xD466; loader 1343 bytes, modem code 23144 bytes\n";

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

class FwxPack : public testing::Test {
  protected:
    ToolRun pack(const std::string& label, const std::string& loader, const std::string& input,
                 const std::string& output) {
        return runTool(kPack + " --label=" + quoted(label) + " " + quoted(loader) + " " +
                       quoted(kModemCode) + " " + quoted(input) + " " + quoted(output));
    }
    fwxtest::ScratchFolder folder_{"fwx-pack"};
    const std::string dir_ = folder_.path();
};

// The short payload packed into the as-built fwx: --version names it as a build of it would,
// and a dry run against the simulated modem, which judges by what the executable carries,
// downloads it intact.
TEST_F(FwxPack, the_packed_fwx_names_its_release_and_downloads_it) {
    const std::string packed = dir_ + "/fwx";
    const ToolRun run = pack("release 2.1", kLoader, kBuild + "/fwx", packed);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "wrote " + packed + kWrote) << "one line, what it wrote";
    const ToolRun version = runTool(quoted(packed) + " --version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(
        version.output.find("modem code CRC-16 0xD466\n"
                            "payload: release 2.1; loader 1343 bytes, modem code 23144 bytes"),
        std::string::npos)
        << version.output;
    // What fwx-pack put in place is a release: no longer the build's test image.
    EXPECT_EQ(version.output.find("test image"), std::string::npos) << version.output;
    const ToolRun download = runTool("FWX_COM2=sim:fast " + quoted(packed) + " /p </dev/null");
    EXPECT_EQ(download.exitCode, 0) << download.output;
    const ToolRun shown = runTool(kPack + " --show " + quoted(packed));
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.output,
              packed + ": modem code CRC-16 0xD466\n" +
                  "payload: release 2.1; loader 1343 bytes, modem code 23144 bytes\n");
}

// The build's generated test image says so, in the words fwx --version uses.
TEST_F(FwxPack, shows_that_the_test_image_is_not_modem_firmware) {
    const ToolRun shown = runTool(kPack + " --show " + quoted(kBuild + "/fwx"));
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_NE(shown.output.find("modem code 322851 bytes\ntest image, not modem firmware: "),
              std::string::npos)
        << shown.output;
}

TEST_F(FwxPack, refuses_a_bad_payload_file_an_executable_without_payloads_and_bad_usage) {
    struct Case {
        const char* name;
        std::string command;
        int exitCode;
        std::string says;
    };
    const std::string bad = dir_ + "/bad.hex";
    runTool("printf ':00000001FE\\n' > " + quoted(bad));
    const std::string out = dir_ + "/out";
    for (const Case& c : {
             Case{"bad_record",
                  kPack + " " + quoted(bad) + " " + quoted(kModemCode) + " " +
                      quoted(kBuild + "/fwx") + " " + quoted(out),
                  1, bad + ":1: "},
             Case{"no_payloads",
                  kPack + " " + quoted(kLoader) + " " + quoted(kModemCode) + " /bin/sh " +
                      quoted(out),
                  1, "/bin/sh: carries no payloads fwx-pack can replace"},
             Case{"missing_output", kPack + " " + quoted(kLoader) + " " + quoted(kModemCode), 64,
                  "usage: fwx-pack"},
             Case{"long_label",
                  kPack + " --label=" + std::string(64, 'x') + " " + quoted(kLoader) + " " +
                      quoted(kModemCode) + " " + quoted(kBuild + "/fwx") + " " + quoted(out),
                  64, "the label is longer than 63 bytes"},
         }) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(c.command);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_NE(runTool("test -e " + quoted(out)).exitCode, 0) << "nothing is written";
    }
}

TEST_F(FwxPack, answers_help_and_version) {
    const ToolRun help = runTool(kPack + " --help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.output.rfind("usage: fwx-pack [--label=TEXT] LOADER.hex MODEMCODE.hex", 0), 0u)
        << help.output;
    const ToolRun version = runTool(kPack + " --version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, std::string("fwx-pack ") + FWX_VERSION_TEXT + "\npayload layout 2\n");
}

// A label is shown on the operator's terminal: a byte that moves the cursor, rings, ends the
// line or hides is refused at packing.
TEST_F(FwxPack, refuses_a_label_with_a_control_byte_or_an_invisible_character) {
    for (const char* label :
         {"rel\x1b[2J", "ding\x07", "two\rlines", "two\nlines", "hidden\xE2\x80\x8Bspace"}) {
        SCOPED_TRACE(testing::PrintToString(label));
        const std::string out = dir_ + "/out";
        const ToolRun run = pack(label, kLoader, kBuild + "/fwx", out);
        EXPECT_EQ(run.exitCode, 64) << run.output;
        EXPECT_NE(run.output.find("holds a control byte or an invisible character"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find_first_of("\x1b\x07\r"), std::string::npos) << run.output;
        EXPECT_NE(runTool("test -e " + quoted(out)).exitCode, 0) << "nothing is written";
    }
}

// A payload packed by another tool may carry such a label: fwx --version and fwx-pack --show
// show its bytes as escapes, never raw.
TEST_F(FwxPack, shows_a_control_byte_of_a_label_packed_elsewhere_as_an_escape) {
    const std::string packed = dir_ + "/fwx";
    ASSERT_EQ(pack("release XYZWV", kLoader, kBuild + "/fwx", packed).exitCode, 0);
    std::string bytes;
    {
        std::ifstream in(packed, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = bytes.find("release XYZWV");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + 8, 5, "\x1b[2J\x07");
    std::ofstream(packed, std::ios::binary | std::ios::trunc) << bytes;
    const std::string shownLabel = "'release \\x1b[2J\\x07'";
    const ToolRun shown = runTool(kPack + " --show " + quoted(packed));
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    const ToolRun version = runTool(quoted(packed) + " --version");
    EXPECT_EQ(version.exitCode, 0) << version.output;
    for (const ToolRun& run : {shown, version}) {
        EXPECT_NE(run.output.find("payload: " + shownLabel + "; loader 1343 bytes"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find_first_of("\x1b\x07"), std::string::npos) << run.output;
    }
    // A label of 63 such bytes, each shown in four characters, is shown whole.
    bytes.replace(at, 63, std::string(63, '\x1b'));  // in place: the label's room is 64 bytes
    std::ofstream(packed, std::ios::binary | std::ios::trunc) << bytes;
    const ToolRun longest = runTool(kPack + " --show " + quoted(packed));
    std::string escapes;
    for (int i = 0; i < 63; ++i) {
        escapes += "\\x1b";
    }
    EXPECT_NE(longest.output.find("payload: '" + escapes +
                                  "'; loader 1343 bytes, modem code 23144 bytes\n"),
              std::string::npos)
        << longest.output;
}

// The loader comes first. The as-built modem code is too large for a loader; the short
// payload's fits, and is packed, with the same hint.
TEST_F(FwxPack, hints_when_the_loader_and_the_modem_code_look_swapped) {
    const std::string out = dir_ + "/out";
    const std::string asBuilt = kSource + "/payload/";
    const ToolRun refused =
        runTool(kPack + " " + quoted(asBuilt + "modemcode.hex") + " " +
                quoted(asBuilt + "loader.hex") + " " + quoted(kBuild + "/fwx") + " " + quoted(out));
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(
        refused.output.find("; the loader comes first: are " + asBuilt + "modemcode.hex and " +
                            asBuilt + "loader.hex the other way round?\n"),
        std::string::npos)
        << refused.output;
    const ToolRun packed = runTool(kPack + " " + quoted(kModemCode) + " " + quoted(kLoader) + " " +
                                   quoted(kBuild + "/fwx") + " " + quoted(out));
    EXPECT_EQ(packed.exitCode, 0) << packed.output;
    EXPECT_NE(packed.output.find("fwx-pack: the loader (23,144 bytes) is larger than the modem "
                                 "code (1,343 bytes); the loader comes first: are "),
              std::string::npos)
        << packed.output;
    // Files in the right order say nothing of it.
    EXPECT_EQ(pack("", kLoader, kBuild + "/fwx", out).output.find("the loader comes first"),
              std::string::npos);
}

#if FWX_BARE_PC
// The bare PC's kernel and its boot image carry the same store: the kernel inside the image is
// packed in place, so the image needs no GRUB to be made again.
TEST_F(FwxPack, packs_the_bare_pc_kernel_and_its_boot_image) {
    for (const char* file : {"fwx-pc", "fwx-pc.iso"}) {
        SCOPED_TRACE(file);
        const std::string packed = dir_ + "/" + file;
        const ToolRun run = pack("bare release", kLoader, kBuild + "/" + file, packed);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const ToolRun shown = runTool(kPack + " --show " + quoted(packed));
        EXPECT_NE(shown.output.find("modem code CRC-16 0xD466\npayload: bare release; loader "
                                    "1343 bytes, modem code 23144 bytes"),
                  std::string::npos)
            << shown.output;
    }
}
#endif

}  // namespace
