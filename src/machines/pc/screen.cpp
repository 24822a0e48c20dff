/*
 * Keeps the text screen's cells and cursor and passes changes on to the console backend.
 * Characters from writeChar and teletype go through put, which stores the cell at the cursor, then
 * advance, which may go on to lineFeed and scroll. The report flag is handed down that whole path,
 * so the cells can change without the backend being told. Row and column stay within 1 to 25 and 1
 * to 80, which the unchecked cell indexing in put relies on.
 */
#include "machines/pc/screen.h"

#include <algorithm>
#include <cstddef>

#include "machines/firmware/text_attribute.h"
#include "platform/text_codes.h"

namespace pc {

Screen::Screen(ConsoleBackend& backend) : backend_(backend) {}

// The blanks take the current attribute, which itself stays as it was.
void Screen::clear() {
    for (auto& row : cells_) {
        for (ScreenCell& cell : row) {
            cell = ScreenCell{' ', attribute_};
        }
    }
    column_ = 1;
    row_ = 1;
    backend_.screenClear(attribute_);
    backend_.screenCursor(column_, row_);
}

void Screen::setCursor(uint8_t column, uint8_t row) {
    column_ = std::clamp<uint8_t>(column, 1, kColumns);
    row_ = std::clamp<uint8_t>(row, 1, kRows);
    backend_.screenCursor(column_, row_);
}

void Screen::setAttribute(uint8_t attribute) {
    attribute_ = attribute;
}

void Screen::setBackground(uint8_t colour) {
    attribute_ = firmware::withBackground(attribute_, colour);
}

void Screen::setCursorVisible(bool visible) {
    cursorVisible_ = visible;
    backend_.screenCursorShape(visible);
}

void Screen::restoreMode() {
    attribute_ = kNormalAttribute;
    cursorVisible_ = true;
    backend_.screenRestoreMode();
}

void Screen::writeChar(uint8_t character) {
    put(character, attribute_, true);
}

void Screen::teletype(uint8_t character, bool report) {
    switch (character) {
        case control::kCarriageReturn:
            column_ = 1;
            break;
        case control::kLineFeed:
            lineFeed(report);
            break;
        case control::kBackspace:
            if (column_ > 1) {
                --column_;
            }
            break;
        case control::kBell:
            return;
        default:
            put(character, cells_[row_ - 1][column_ - 1].attribute, report);
            return;
    }
    if (report) {
        backend_.screenCursor(column_, row_);
    }
}

void Screen::put(uint8_t character, uint8_t attribute, bool report) {
    cells_[row_ - 1][column_ - 1] = ScreenCell{character, attribute};
    if (report) {
        backend_.screenCharacter(character, attribute);
    }
    advance(report);
}

// The cursor is reported only after a wrap. From column 80 of row 25 it scrolls and ends at column
// 1, still on row 25.
void Screen::advance(bool report) {
    if (column_ < kColumns) {
        ++column_;
        return;
    }
    column_ = 1;
    lineFeed(report);
    if (report) {
        backend_.screenCursor(column_, row_);
    }
}

void Screen::lineFeed(bool report) {
    if (row_ < kRows) {
        ++row_;
    } else {
        scroll(report);
    }
}

void Screen::scroll(bool report) {
    // Rows 2 to 25 move up as one block of 24 * 80 = 1920 cells. The destination starts before the
    // source, so the overlapping forward copy is sound.
    std::copy(&cells_[1][0], &cells_[0][0] + std::size_t{kRows} * kColumns, &cells_[0][0]);
    // The copy leaves the bottom row's old cells in place, so its last attribute must be read
    // before the loop overwrites it.
    const uint8_t blank = cells_[kRows - 1][kColumns - 1].attribute;
    for (ScreenCell& cell : cells_[kRows - 1]) {
        cell = ScreenCell{' ', blank};
    }
    if (report) {
        backend_.screenScroll();
    }
}

const ScreenCell& Screen::cell(uint8_t column, uint8_t row) const {
    return cells_[std::clamp<uint8_t>(row, 1, kRows) - 1]
                 [std::clamp<uint8_t>(column, 1, kColumns) - 1];
}

std::string Screen::rowText(uint8_t row) const {
    std::string text;
    for (uint8_t column = 1; column <= kColumns; ++column) {
        text.push_back(static_cast<char>(cell(column, row).character));
    }
    // For an all-blank row the search gives npos, and adding 1 wraps to 0, so everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace pc
