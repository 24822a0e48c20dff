// The run's reports beside the program's output: --progress lines on standard error and the
// --summary JSON object, after a success and after a failure, in virtual time.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "images/images.h"
#include "support/fwx_process.h"

namespace {

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(RunReports, progress_lines_and_a_summary_after_a_success) {
    fwxtest::ScratchFolder folder("reports");
    const std::string summary = folder.file("run.json");
    const hostrun::FwxOutcome run =
        hostrun::runFwx({"/q", "--progress", "--summary", summary}, {{"FWX_COM2", "sim:fast"}}, 60,
                        hostrun::Payload::Short);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The program's output is its own; the reports are beside it.
    EXPECT_EQ(run.out,
              "  Looking for modem...\n  Waiting for modem to reset...\n  Looking for modem...\n"
              "  Modem reports successful download!\n");
    // A line as each stream begins, then one at each tenth.
    EXPECT_EQ(count(run.err, "fwx: loader: "), 11u) << run.err;
    EXPECT_EQ(count(run.err, "fwx: modem code: "), 11u) << run.err;
    EXPECT_NE(run.err.find("fwx: modem code: 0%, 0 of 23144 bytes, "), std::string::npos)
        << run.err;
    EXPECT_EQ(count(run.err, "fwx: script: "), 0u) << "no tvk.cfg, no script: " << run.err;
    EXPECT_NE(run.err.find("fwx: modem code: 100%, 23144 of 23144 bytes, "), std::string::npos)
        << run.err;
    const std::string json = hostrun::readFile(summary);
    for (const char* field :
         {"\"exit_code\": 0,", "\"status\": 20,", "\"success\": true,", "\"port\": \"COM2\",",
          "\"base\": \"0x2F8\",", "\"device\": \"sim:fast\",", "\"modem_code_crc16\": \"0xD466\"",
          "{\"name\": \"loader\", \"bytes\": 1343, \"expected\": 1343, \"rate\": 57600,",
          "{\"name\": \"modem code\", \"bytes\": 23144, \"expected\": 23144, \"rate\": 57600,",
          "\"crc16\": \"0xD466\"}", "\"modem\": {\"country\": \"0xE2\", \"platform\": \"0x0D\"}"}) {
        EXPECT_NE(json.find(field), std::string::npos) << field << "\n" << json;
    }
}

TEST(RunReports, a_progress_line_says_when_the_configuration_script_starts) {
    fwxtest::ScratchFolder folder("reports-script");
    std::ofstream(folder.file("tvk.cfg")) << "ATZ\n";
    hostrun::FwxProcess fwx(
        hostrun::FwxProcess::Program{{hostrun::fwxPath(hostrun::Payload::Short)}, folder.path()},
        {"/q", "--progress"}, {{"FWX_COM2", "sim:fast"}});
    const hostrun::FwxOutcome run = fwx.finish(60);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(count(run.err, "fwx: script: started, "), 1u) << run.err;
    EXPECT_LT(run.err.find("fwx: modem code: 100%"), run.err.find("fwx: script: started"))
        << run.err;
}

TEST(RunReports, a_summary_after_a_refused_platform_and_a_file_that_cannot_be_made) {
    fwxtest::ScratchFolder folder("reports-refused");
    const std::string summary = folder.file("run.json");
    const hostrun::FwxOutcome run =
        hostrun::runFwx({"--summary=" + summary, "/q", "/b=115200"},
                        {{"FWX_COM2", "sim:fast,platform=7"}}, 60, hostrun::Payload::Short);
    EXPECT_EQ(run.exitCode, 16) << run.err;
    EXPECT_EQ(count(run.err, "%,"), 0u) << "progress without --progress: " << run.err;
    const std::string json = hostrun::readFile(summary);
    for (const char* field : {"\"exit_code\": 16,", "\"status\": 16,", "\"success\": false,",
                              "{\"name\": \"loader\", \"bytes\": 0,", "\"crc16\": null}",
                              "\"modem\": {\"country\": \"0xE2\", \"platform\": \"0x07\"}"}) {
        EXPECT_NE(json.find(field), std::string::npos) << field << "\n" << json;
    }
    const hostrun::FwxOutcome refused = hostrun::runFwx(
        {"--summary", folder.file("missing/run.json"), "/q"}, {{"FWX_COM2", "sim:fast"}});
    EXPECT_EQ(refused.exitCode, 64);
    EXPECT_EQ(refused.out, "") << "the program never started";
    EXPECT_NE(refused.err.find("fwx: --summary " + folder.file("missing/run.json") +
                               ": No such file or directory"),
              std::string::npos)
        << refused.err;
}

}  // namespace
