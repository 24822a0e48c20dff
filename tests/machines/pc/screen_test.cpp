// The text screen: cells with attributes, the cursor, wrapping and scrolling.
#include "machines/pc/screen.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/pc_rig.h"

namespace {

TEST(Screen, writes_text_at_positions_in_the_current_attribute) {
    PcRig rig;
    rig.run([](int, char**) {
        screenSetAttribute(0x1E);
        // Replaces only the background half of the attribute: 0x1E becomes 0x0E. The clear then
        // fills the cells with it.
        screenSetBackground(0);
        screenClear();
        screenSetCursor(2, 25);
        screenSetAttribute(0x0F);
        // Fourteen characters from column 2 end at column 15, so column 16 keeps the 0x0E of the
        // clear.
        screenWriteString("Hit any key...");
        screenSetCursor(30, 4);
        screenSetAttribute(0x4E);
        screenWriteChar('*');
        return 0;
    });
    EXPECT_EQ(rig.cell(1, 1).attribute, 0x0E);  // cleared in yellow on black
    EXPECT_EQ(rig.screenRow(25), " Hit any key...");
    EXPECT_EQ(rig.cell(2, 25).attribute, 0x0F);
    EXPECT_EQ(rig.cell(15, 25).attribute, 0x0F);
    EXPECT_EQ(rig.cell(16, 25).attribute, 0x0E);
    EXPECT_EQ(rig.cell(30, 4).character, '*');
    EXPECT_EQ(rig.cell(30, 4).attribute, 0x4E);
}

TEST(Screen, wraps_at_the_right_edge_and_scrolls_at_the_bottom) {
    PcRig rig;
    rig.run([](int, char**) {
        screenSetCursor(1, 1);
        screenWriteString("top");
        screenSetCursor(79, 2);
        // a and b fill columns 79 and 80, and c wraps to the first column of row 3.
        screenWriteString("abc");
        screenSetCursor(80, 25);
        // x takes the last cell of the screen and y needs a new row, so everything moves up by
        // one. "top" is lost, c goes from row 3 to 2, x ends in row 24, and y starts row 25 with
        // the cursor after it.
        screenWriteString("xy");
        return 0;
    });
    EXPECT_EQ(rig.screenRow(1), std::string(78, ' ') + "ab");  // row 2 moved up
    EXPECT_EQ(rig.screenRow(2), "c");
    EXPECT_EQ(rig.cell(80, 24).character, 'x');
    EXPECT_EQ(rig.screenRow(25), "y");
    EXPECT_EQ(rig.machine().screen().cursorColumn(), 2);
    EXPECT_EQ(rig.machine().screen().cursorRow(), 25);
}

TEST(Screen, restore_mode_brings_back_the_normal_attribute_and_cursor) {
    PcRig rig;
    rig.run([](int, char**) {
        screenSetAttribute(0x9C);
        screenSetCursorShape(CursorShape::Hidden);
        screenRestoreMode();
        // Clearing after the restore shows that new cells are really drawn in 0x07, not just that
        // the attribute reads so.
        screenClear();
        return 0;
    });
    const pc::Screen& screen = rig.machine().screen();
    EXPECT_EQ(screen.attribute(), 0x07);
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_EQ(rig.cell(40, 12).attribute, 0x07);
}

}  // namespace
