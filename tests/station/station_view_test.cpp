// The live view on a terminal: fwx-station in a tmux pane of 80 by 25, with 4 slots and with
// 40, against modems on ptys in real time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "station_run.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/standalone_modem.h"
#include "support/tmux_pane.h"

namespace {

using stationrun::kQuick;

// The pane's command: the station with `slots`, then its exit code and whether the
// terminal's modes are as they were, and a pause to read the pane.
std::string inShell(const fwxtest::ScratchFolder& folder, const std::vector<std::string>& slots) {
    std::string command = "stty -g > before; FWX_ALLOW_TEST_IMAGE=1 TMPDIR=" + folder.path() +
                          " XDG_CONFIG_HOME=" + folder.path() + " " + stationrun::stationPath() +
                          " --fwx " + hostrun::fwxPath(hostrun::Payload::Short);
    for (const std::string& slot : slots) {
        command += " " + slot;
    }
    return "cd " + folder.path() + " && " + command +
           " -- /b=115200; echo rc=$?; stty -g > after; cmp -s before after && echo modes-kept; "
           "sleep 600";
}

void expectFits(const std::vector<std::string>& rows) {
    ASSERT_EQ(rows.size(), 25u);
    for (const std::string& row : rows) {
        EXPECT_LE(row.size(), 79u) << row;
    }
}

TEST(StationView, four_slots_are_drawn_in_place_and_the_terminal_is_put_back) {
    fwxtest::ScratchFolder folder("station-view");
    std::vector<std::unique_ptr<hostrun::StandaloneModem>> modems;
    std::vector<std::string> slots;
    for (int i = 1; i <= 4; ++i) {
        modems.push_back(std::make_unique<hostrun::StandaloneModem>(
            kQuick + (i == 4 ? ",platform=7" : ",flashrate=4000"), "view-" + std::to_string(i),
            hostrun::Payload::Short));
        ASSERT_FALSE(modems.back()->pty.empty());
        slots.push_back("V" + std::to_string(i) + "=" + modems.back()->pty);
    }
    fwxtest::TmuxPane pane(folder, inShell(folder, slots));
    if (!pane.available()) {
        GTEST_SKIP() << "no tmux";
    }
    ASSERT_TRUE(pane.waitFor("modem code ")) << pane.text();
    std::vector<std::string> rows = pane.rows();
    expectFits(rows);
    EXPECT_EQ(rows[0].rfind("fwx-station  OK ", 0), 0u) << pane.text();
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(rows[static_cast<size_t>(i)].rfind("V" + std::to_string(i) + " ", 0), 0u)
            << pane.text();
    }
    ASSERT_TRUE(pane.waitFor("modes-kept")) << pane.text();
    const std::string after = pane.text();
    // Every slot's line once more, then the totals (what a busy machine does to the three
    // downloads in real time is the other tests' business).
    for (int i = 1; i <= 4; ++i) {
        EXPECT_NE(("\n" + after).find("\nV" + std::to_string(i) + " "), std::string::npos) << after;
    }
    EXPECT_NE(after.find(" failed in "), std::string::npos) << after;
    EXPECT_NE(after.find("  V4 " + modems[3]->pty + ": FAILED: ERROR(16)"), std::string::npos)
        << after;
    EXPECT_NE(after.find("rc=1"), std::string::npos) << after;
}

TEST(StationView, forty_slots_scroll_with_every_running_one_kept_in_view) {
    fwxtest::ScratchFolder folder("station-view-40");
    std::vector<std::unique_ptr<hostrun::StandaloneModem>> modems;
    std::vector<std::string> slots;
    // Ten long downloads, and thirty units the modem refuses at once.
    for (int i = 0; i < 40; ++i) {
        const bool slow = i % 4 == 2;
        modems.push_back(std::make_unique<hostrun::StandaloneModem>(
            kQuick + (slow ? ",flashrate=1000" : ",platform=7"), "view40-" + std::to_string(i),
            hostrun::Payload::Short));
        ASSERT_FALSE(modems.back()->pty.empty());
        slots.push_back("P" + std::to_string(i) + "=" + modems.back()->pty);
    }
    fwxtest::TmuxPane pane(folder, inShell(folder, slots));
    if (!pane.available()) {
        GTEST_SKIP() << "no tmux";
    }
    ASSERT_TRUE(pane.waitFor("failed 30 ", 90)) << pane.text();
    ASSERT_TRUE(pane.waitFor("every running one among them")) << pane.text();
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<std::string> rows = pane.rows();
        expectFits(rows);
        std::string shown;
        for (const std::string& row : rows) {
            shown += row + "\n";
        }
        for (int i = 2; i < 40; i += 4) {
            EXPECT_NE(shown.find("\nP" + std::to_string(i) + " "), std::string::npos)
                << "P" << i << " runs and is not shown\n"
                << shown;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));  // the next page of the others
    }
    ASSERT_TRUE(pane.waitFor("modes-kept", 120)) << pane.text();
    EXPECT_NE(pane.text().find("rc=1"), std::string::npos) << pane.text();
}

}  // namespace
