// fwx-pack: another release of the payloads into a built fwx (and the bare PC's kernel and
// boot image), with no compiler.
#include <gtest/gtest.h>

#include <string>

#include "images/tool_run.h"
#include "support/scratch_folder.h"

namespace {

const std::string kPack = FWX_PACK;
const std::string kSource = FWX_SOURCE_DIR;
const std::string kBuild = FWX_BINARY_DIR;
const std::string kLoader = kSource + "/tests/payload/loader.hex";
const std::string kModemCode = kSource + "/tests/payload/modemcode.hex";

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
    const ToolRun version = runTool(quoted(packed) + " --version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(
        version.output.find("modem code CRC-16 0xD466\n"
                            "payload: release 2.1; loader 1343 bytes, modem code 23144 bytes"),
        std::string::npos)
        << version.output;
    const ToolRun download = runTool("FWX_COM2=sim:fast " + quoted(packed) + " /p </dev/null");
    EXPECT_EQ(download.exitCode, 0) << download.output;
    const ToolRun shown = runTool(kPack + " --show " + quoted(packed));
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_NE(shown.output.find("release 2.1; loader 1343 bytes"), std::string::npos)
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
