// The text screen on a framebuffer, on the host: the cells are kept in memory and every cell
// that changes is handed to the painter, with the cursor over the cell it is at. Nothing here
// touches a port: a port access of the CRT controller would end this test process.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machines/barepc/machine.h"
#include "platform/platform.h"
#include "platform/text_codes.h"

namespace {

struct Painted {
    uint16_t index;
    uint16_t cell;
    bool cursor;
    bool operator==(const Painted&) const = default;
};
std::vector<Painted> painted;

void record(uint16_t index, uint16_t cell, bool cursor) {
    painted.push_back({index, cell, cursor});
}

constexpr uint16_t kGrey = 0x0700;

// The screen drawn from a clear start: every cell once, the cursor over the first.
void start() {
    barepc::screenDrawWith(record);
    barepc::screenInstall();
    painted.clear();
}

TEST(DrawnScreen, a_clear_in_another_colour_paints_every_cell_once_the_cursor_over_its_own) {
    start();
    screenSetAttribute(0x1F);
    screenClear();
    ASSERT_EQ(painted.size(), 2000u);
    EXPECT_EQ(painted[0], (Painted{0, 0x1F00 | ' ', true}));
    for (uint16_t i = 1; i < 2000; ++i) {
        EXPECT_EQ(painted[i], (Painted{i, 0x1F00 | ' ', false}));
    }
    screenSetAttribute(0x07);
}

TEST(DrawnScreen, a_character_paints_its_cell_and_moves_the_cursor_to_the_next) {
    start();
    screenWriteString("A");
    EXPECT_EQ(painted, (std::vector<Painted>{
                           {0, kGrey | 'A', true},   // drawn where the cursor stands
                           {0, kGrey | 'A', false},  // the cursor leaves it
                           {1, kGrey | ' ', true},   // and stands on the next
                       }));
    // The same character again in the same place changes no cell: only the cursor moves.
    painted.clear();
    screenSetCursor(1, 1);
    screenWriteString("A");
    EXPECT_EQ(painted, (std::vector<Painted>{{1, kGrey | ' ', false},
                                             {0, kGrey | 'A', true},
                                             {0, kGrey | 'A', false},
                                             {1, kGrey | ' ', true}}));
}

TEST(DrawnScreen, scrolling_paints_only_the_cells_whose_contents_move_and_a_hidden_cursor_none) {
    start();
    screenSetCursor(1, 25);
    screenWriteString("Z");
    screenSetCursorShape(CursorShape::Hidden);
    painted.clear();
    screenSetCursor(1, 25);
    barepc::screenTeletype(control::kLineFeed);
    // Z moves up a row: its new cell and its old one change, no other.
    EXPECT_EQ(painted,
              (std::vector<Painted>{{23 * 80, kGrey | 'Z', false}, {24 * 80, kGrey | ' ', false}}));
    screenSetCursorShape(CursorShape::Normal);
}

}  // namespace
