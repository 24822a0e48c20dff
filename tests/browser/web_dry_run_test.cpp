// The web build's fwx (build/web/fwx-node.js: the site's module, run by node) against the
// native fwx, on the built-in simulated modem in virtual time: the same switches, variables and
// configuration script give the same standard output, standard error, exit code and summary,
// byte for byte (the summary but for the run's start time and duration). The program, the PC model and the modem are the same code; this checks the
// browser host's side of it (its console without a page, its clock, its variables and files).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/fwx_process.h"
#include "support/scratch_folder.h"

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A summary without what differs between any two runs: when it started and how long it took.
std::string summaryWithoutTimes(const std::string& path) {
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(fileText(path), nullptr, false);
    if (json.is_object()) {
        json.erase("started");
        json.erase("duration_seconds");
    }
    return json.dump(2);
}

struct DryRun {
    const char* name;
    std::vector<std::string> switches;
    const char* sim;
    const char* script;  // tvk.cfg's text, or null for none
    int exitCode;
};

class WebDryRun : public testing::TestWithParam<DryRun> {};

TEST_P(WebDryRun, ends_as_the_native_fwx_does) {
    const DryRun& run = GetParam();
    fwxtest::ScratchFolder folder("web-dry-run");
    if (run.script != nullptr) {
        std::ofstream(folder.file("tvk.cfg"), std::ios::binary) << run.script;
    }
    std::vector<std::string> arguments = run.switches;
    const auto outcome = [&](const std::vector<std::string>& program, const std::string& summary) {
        std::vector<std::string> words = arguments;
        words.insert(words.begin(), {"--summary", summary});
        return hostrun::FwxProcess(hostrun::FwxProcess::Program{program, folder.path()}, words,
                                   hostrun::Variables{{"FWX_COM2", run.sim}})
            .finish();
    };
    const hostrun::FwxOutcome native = outcome({FWX_EXECUTABLE}, folder.file("native.json"));
    const hostrun::FwxOutcome web =
        outcome({FWX_NODE, FWX_WEB_DIR "/fwx-node.js"}, folder.file("web.json"));
    EXPECT_EQ(native.exitCode, run.exitCode) << native.err;
    EXPECT_EQ(web.exitCode, native.exitCode) << web.err;
    EXPECT_EQ(web.out, native.out);
    EXPECT_EQ(web.err, native.err);
    EXPECT_EQ(summaryWithoutTimes(folder.file("web.json")),
              summaryWithoutTimes(folder.file("native.json")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebDryRun,
    testing::Values(DryRun{"download", {"/p"}, "sim:fast", nullptr, 0},
                    DryRun{"quiet_at_115200", {"/q", "/b=115200"}, "sim:fast", nullptr, 0},
                    DryRun{"script", {"/q"}, "sim:fast", "ATZ\r\nAT&F\r\n", 0},
                    DryRun{"no_at_the_question", {}, "sim:fast", nullptr, 1},
                    DryRun{"usage", {"/?"}, "sim:fast", nullptr, 3},
                    DryRun{"bad_rate", {"/b=1234"}, "sim:fast", nullptr, 7},
                    DryRun{"silent_modem", {"/q"}, "sim:fast,silence", nullptr, 15},
                    DryRun{"platform_refused", {"/q"}, "sim:fast,platform=7", nullptr, 16},
                    DryRun{
                        "in_band_error", {"/q"}, "sim:fast,stage=2,inband=25@1000", nullptr, 25}),
    fwxtest::caseName);

}  // namespace
