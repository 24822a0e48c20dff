// The run's reports beside the program's output: --progress lines on standard error and the
// --summary JSON object, read back by a JSON reader after each way a run can end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "support/fwx_process.h"

namespace {

using Json = nlohmann::json;

// Runs the fwx executable against a simulated modem chosen through FWX_COM2 and checks its exit
// code, its output streams and the JSON summary. Each test gives the summary a path in its own
// scratch folder and reads it once runFwx has handed back the outcome. The JSON is matched as
// literal fragments, so spacing, commas and the order of keys inside a fragment are pinned along
// with the values.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The summary file as a JSON reader takes it; a parse error fails the test with the text.
Json summaryOf(const std::string& path) {
    const std::string text = hostrun::readFile(path);
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& error) {
        ADD_FAILURE() << error.what() << "\n" << text;
        return Json::object();
    }
}

// What every summary holds about the fwx that wrote it and the run's time.
void expectBuildAndTime(const Json& json) {
    EXPECT_EQ(json["fwx_version"], "1.0");
    EXPECT_EQ(json["payload_label"], "short test payload");
    EXPECT_EQ(json["modem_code_crc16"], "0xD466");
    EXPECT_EQ(json["test_image"], true);
    EXPECT_TRUE(std::regex_match(json["started"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << json["started"];
    EXPECT_GE(json["duration_seconds"].get<double>(), 0.0);
    EXPECT_LT(json["duration_seconds"].get<double>(), 60.0);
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
    const Json json = summaryOf(summary);
    expectBuildAndTime(json);
    EXPECT_EQ(json["exit_code"], 0);
    EXPECT_EQ(json["status"], 20);
    EXPECT_EQ(json["status_text"], "Modem reports successful download!");
    EXPECT_TRUE(json["error"].is_null());
    EXPECT_EQ(json["success"], true);
    EXPECT_EQ(json["port"], "COM2");
    EXPECT_EQ(json["base"], "0x2F8");
    EXPECT_EQ(json["device"], "sim:fast");
    EXPECT_EQ(json["stages"][0],
              Json::parse(R"({"name": "loader", "bytes": 1343, "expected": 1343, "rate": 57600,
                              "seconds": 0.233, "crc16": "0xB056"})"));
    EXPECT_EQ(json["stages"][1]["bytes"], 23144);
    EXPECT_EQ(json["stages"][1]["crc16"], "0xD466");
    EXPECT_EQ(json["modem"], Json::parse(R"({"country": "0xE2", "platform": "0x0D"})"));
    EXPECT_TRUE(json["hang_up"].is_null());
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

TEST(RunReports, a_summary_after_a_program_error_names_the_status_as_the_program_shows_it) {
    fwxtest::ScratchFolder folder("reports-refused");
    const std::string summary = folder.file("run.json");
    const hostrun::FwxOutcome run =
        hostrun::runFwx({"--summary=" + summary, "/q", "/b=115200"},
                        {{"FWX_COM2", "sim:fast,platform=7"}}, 60, hostrun::Payload::Short);
    EXPECT_EQ(run.exitCode, 16) << run.err;
    EXPECT_EQ(count(run.err, "%,"), 0u) << "progress without --progress: " << run.err;
    const Json json = summaryOf(summary);
    expectBuildAndTime(json);
    EXPECT_EQ(json["exit_code"], 16);
    EXPECT_EQ(json["status"], 16);
    EXPECT_EQ(json["status_text"], "ERROR(16) Modem platform not compatible with FWX");
    EXPECT_EQ(json["success"], false);
    EXPECT_EQ(json["stages"][0]["bytes"], 0);
    EXPECT_TRUE(json["stages"][0]["crc16"].is_null());
    EXPECT_EQ(json["modem"]["platform"], "0x07");
}

// A run that ends before the program gets a summary too: no status, and the reason in words;
// a device name and a message that are no UTF-8 still make a file a JSON reader takes.
TEST(RunReports, a_summary_after_a_setting_fwx_cannot_use_even_one_of_bytes_that_are_no_utf8) {
    fwxtest::ScratchFolder folder("reports-host");
    const std::string summary = folder.file("run.json");
    const hostrun::FwxOutcome run = hostrun::runFwx(
        {"--summary", summary, "/q"}, {{"FWX_COM2", "sim:\xff\xfe"}}, 60, hostrun::Payload::Short);
    EXPECT_EQ(run.exitCode, 64) << run.err;
    EXPECT_EQ(run.out, "") << "the program never started";
    const Json json = summaryOf(summary);
    expectBuildAndTime(json);
    EXPECT_EQ(json["exit_code"], 64);
    EXPECT_TRUE(json["status"].is_null());
    EXPECT_TRUE(json["status_text"].is_null());
    EXPECT_EQ(json["success"], false);
    EXPECT_EQ(json["device"], "sim:\xEF\xBF\xBD\xEF\xBF\xBD") << "U+FFFD for each byte";
    const std::string error = json["error"];
    EXPECT_EQ(error.rfind("FWX_COM2: simulated modem: bad option", 0), 0u) << error;
    EXPECT_EQ(json["stages"][1]["bytes"], 0);
    EXPECT_TRUE(json["modem"].is_null());
}

TEST(RunReports, a_summary_file_that_cannot_be_made_or_a_fifo_nobody_reads_stops_fwx_at_once) {
    fwxtest::ScratchFolder folder("reports-file");
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string says;
    };
    for (const Case& c : {Case{folder.file("missing/run.json"), ": No such file or directory"},
                          Case{fifo, ": No such device or address"}}) {
        const hostrun::FwxOutcome refused =
            hostrun::runFwx({"--summary", c.path, "/q"}, {{"FWX_COM2", "sim:fast"}}, 20);
        EXPECT_EQ(refused.exitCode, 64) << c.path;
        EXPECT_EQ(refused.out, "") << "the program never started";
        EXPECT_EQ(refused.err, "fwx: --summary " + c.path + c.says + "\n");
        EXPECT_LT(refused.seconds, 5.0);
    }
    // With a reader, the FIFO gets the summary.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const hostrun::FwxOutcome run = hostrun::runFwx(
        {"--summary", fifo, "/q"}, {{"FWX_COM2", "sim:fast"}}, 60, hostrun::Payload::Short);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string text;
    char buffer[4096];
    for (ssize_t n = 0; (n = read(reader, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(reader);
    EXPECT_EQ(Json::parse(text)["exit_code"], 0) << text;
}

// A device that hangs up in the middle of the modem code (the modem's end of the pty closed)
// is in the summary beside what the program sent: the stage it went in, how much of that
// stream the device had been handed, and the hang-up itself.
TEST(RunReports, a_summary_records_a_device_that_hung_up_mid_stream) {
    hostrun::StandaloneModem modem("erasetime=100,verifytime=50,restartdelay=100,bootdelay=100",
                                   "summary-hang-up", hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    fwxtest::ScratchFolder folder("hang-up");
    const std::string summary = folder.file("run.json");
    hostrun::FwxProcess fwx({"/q", "/b=115200", "--progress", "--summary", summary},
                            {{"FWX_COM2", modem.pty}}, hostrun::Payload::Short);
    for (int waited = 0; fwx.errorsSoFar().find("fwx: modem code: 30%") == std::string::npos;
         ++waited) {
        ASSERT_FALSE(fwx.ended() || waited > 6000) << fwx.errorsSoFar();
        usleep(10'000);
    }
    const std::string report = modem.stop();
    const hostrun::FwxOutcome run = fwx.finish(90);
    EXPECT_EQ(run.exitCode, 13) << run.err;
    const Json json = summaryOf(summary);
    // The program sent the whole stream: the rest went out into nothing.
    EXPECT_EQ(json["stages"][1]["bytes"], 23144);
    const Json& hangUp = json["hang_up"];
    ASSERT_TRUE(hangUp.is_object()) << json.dump(2);
    EXPECT_EQ(hangUp["stage"], "modem code");
    EXPECT_EQ(hangUp["cause"].get<std::string>().rfind("hung up (", 0), 0u) << hangUp;
    // At least what the modem took, at least the 30% --progress had said, not the whole.
    const double handed = hangUp["bytes_handed"].get<double>();
    EXPECT_GE(handed, hostrun::reportNumber(report, "stage 2 stream bytes")) << report;
    EXPECT_GE(handed, 0.3 * 23144);
    EXPECT_LT(handed, 23144);
    EXPECT_GT(hangUp["seconds"].get<double>(), json["stages"][0]["seconds"].get<double>());
}

}  // namespace
