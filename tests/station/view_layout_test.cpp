/*
 * Checks the text of the live view without a terminal: totals and slots go in with a width, a
 * height and a page number, and finished lines come out. One test compares exact rows, to pin down
 * the columns, the cutting of long text and the replacement of control characters. The other gives
 * the view more slots than it has rows and follows which ones stay visible from page to page, up
 * to the case where even the running ones do not fit.
 */
#include "station/view_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using station::Phase;
using station::SlotLine;

SlotLine slot(const std::string& name, Phase phase, int percent = -1,
              const std::string& note = "") {
    SlotLine line;
    line.name = name;
    line.device = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1." + name + ":1.0-port0";
    line.phase = phase;
    line.percent = percent;
    // A percent of -1 stands for no progress, which gives no bytes, no rate and an elapsed time of
    // -1. Otherwise the product is taken before the division to keep the precision: 63 percent
    // gives 20339613 / 100 = 203396, the figure expected in A1's row.
    line.bytes = percent >= 0 ? 322851u * static_cast<unsigned>(percent) / 100 : 0;
    line.rate = percent > 0 ? 11520 : 0;
    line.elapsed = percent >= 0 ? 3599 : -1;
    line.note = note;
    return line;
}

TEST(ViewLayout, every_line_fits_eighty_columns_and_says_what_each_slot_does) {
    station::ViewTotals totals;
    totals.ok = 1234;
    totals.failed = 56;
    totals.running = 3;
    totals.waiting = 7;
    totals.unitsPerHour = 142.4;
    totals.elapsed = 36000;
    totals.message = std::string(120, 'x');
    const std::vector<SlotLine> slots = {
        slot("A1", Phase::ModemCode, 63),
        slot("A2", Phase::Failed, 20, "ERROR(16) Modem platform not compatible with FWX"),
        slot("A3", Phase::Waiting),
        slot("A4", Phase::Ok, 100),
        slot("name\x1b[2J", Phase::Loader, 100),
    };
    const std::vector<std::string> lines = station::viewLines(totals, slots, 80, 25, 0);
    // One line of totals, five slots and the message at the bottom.
    ASSERT_EQ(lines.size(), 7u);
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 79u) << line;
        for (const char c : line) {
            // With nothing but printable ASCII, one byte is one column, so the size checked above
            // is also the width on the screen.
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
        }
    }
    EXPECT_EQ(lines[0], "fwx-station  OK 1234  failed 56  running 3  waiting 7  142/h  10:00:00");
    // The end of a long device name tells its slot from the others.
    EXPECT_EQ(lines[1],
              "A1       ~.A1:1.0-port0 modem code  ########......  63% 203396  "
              "11.5k/s  59:59");
    // A note takes the place of the bar, percent, bytes and rate, and is cut at 36 characters so
    // that the elapsed time keeps its column.
    EXPECT_NE(lines[2].find("FAILED      ERROR(16) Modem platform not compati 59:59"),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines[4].find("OK          ############## 100%"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[5].rfind("name?[2J ", 0), 0u) << "no control reaches the terminal";
    EXPECT_EQ(lines[6], std::string(79, 'x'));
    // Long names are shown whole: the device's column gives way.
    const std::vector<std::string> named = station::viewLines(
        totals,
        {slot("bench2-left-10", Phase::Loader, 10), slot("bench2-left-11", Phase::Loader, 10)}, 80,
        25, 0);
    // Name and device share 22 columns: 8 and 14 in the rows above, 14 and 8 here. What is left of
    // the two devices reads the same, so the names must tell these slots apart.
    EXPECT_EQ(named[1].rfind("bench2-left-10 ~0-port0 loader ", 0), 0u) << named[1];
    EXPECT_EQ(named[2].rfind("bench2-left-11 ~0-port0 loader ", 0), 0u) << named[2];
    EXPECT_LE(named[1].size(), 79u);
}

TEST(ViewLayout, more_slots_than_rows_keep_every_running_one_and_page_the_rest) {
    std::vector<SlotLine> slots;
    for (int i = 0; i < 40; ++i) {
        const bool running = i % 4 == 1;  // 10 of them
        slots.push_back(slot("S" + std::to_string(i), running ? Phase::ModemCode : Phase::Ok,
                             running ? 50 : 100));
    }
    station::ViewTotals totals;
    for (size_t page = 0; page < 3; ++page) {
        const std::vector<std::string> lines = station::viewLines(totals, slots, 80, 25, page);
        std::string shownLines;
        for (const std::string& line : lines) {
            shownLines += line + "\n";
        }
        // The totals and the paging line leave 23 of the 25 rows for slots. The 10 running ones
        // take theirs on each page, so 13 are left for the 30 others, which makes three pages.
        ASSERT_EQ(lines.size(), 25u) << shownLines;
        std::string all;
        for (const std::string& line : lines) {
            all += line + "\n";
        }
        for (int i = 1; i < 40; i += 4) {
            // The line break before the name and the space after it keep S1 from matching S13 or a
            // name inside another row.
            EXPECT_NE(all.find("\nS" + std::to_string(i) + " "), std::string::npos)
                << "running S" << i << " shown on page " << page << "\n"
                << all;
        }
        EXPECT_NE(lines.back().find("23 of 40 slots shown, every running one among them; the "
                                    "others in turn (" +
                                    std::to_string(page % 3 + 1) + " of 3)"),
                  std::string::npos)
            << lines.back();
    }
    // Pages of the others differ: the first's first other slot is S0, the second's is not.
    EXPECT_EQ(station::viewLines(totals, slots, 80, 25, 0)[1].rfind("S0 ", 0), 0u);
    EXPECT_NE(station::viewLines(totals, slots, 80, 25, 1)[1].rfind("S0 ", 0), 0u);
    // More running than rows: as many as fit, and the line says how many are not shown.
    for (SlotLine& line : slots) {
        line.phase = Phase::Loader;
    }
    // All 40 slots are running now, so 23 fill the rows and 40 - 23 = 17 are reported as not
    // shown.
    const std::vector<std::string> crowded = station::viewLines(totals, slots, 80, 25, 0);
    EXPECT_EQ(crowded.back(), "23 of 40 slots shown: 17 running not shown");
}

}  // namespace
