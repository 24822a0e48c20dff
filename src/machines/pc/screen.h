// The 80x25 text screen: cells of character and attribute, the cursor with its shape, the
// current attribute. Every change is reported to the console backend. Positions count from
// 1 at the top left.
#pragma once

#include <cstdint>
#include <string>

#include "machines/firmware/text_attribute.h"
#include "machines/pc/console.h"

namespace pc {

class Screen {
  public:
    static constexpr uint8_t kColumns = 80;
    static constexpr uint8_t kRows = 25;
    static constexpr uint8_t kNormalAttribute = firmware::kNormalAttribute;

    explicit Screen(ConsoleBackend& backend);

    void clear();
    // Moves the cursor; values outside 1..80 and 1..25 are brought to the nearest edge.
    void setCursor(uint8_t column, uint8_t row);
    void setAttribute(uint8_t attribute);
    // Sets bits 4 to 6 of the attribute to `colour` (0 to 7), leaving the rest.
    void setBackground(uint8_t colour);
    void setCursorVisible(bool visible);
    // Attribute 0x07, normal cursor; the cells stay.
    void restoreMode();
    // Writes `character` as it stands at the cursor in the current attribute and advances,
    // wrapping at the right edge and scrolling at the bottom.
    void writeChar(uint8_t character);
    // Teletype output: CR to column 1, LF down a line (scrolling at the bottom), BS one
    // column left without erasing, BEL ignored; other characters are written keeping the
    // cell's attribute, and advance. `report` false leaves the backend uninformed (standard
    // output that the backend shows itself).
    void teletype(uint8_t character, bool report);

    const ScreenCell& cell(uint8_t column, uint8_t row) const;
    // Row `row` as text, trailing blanks removed.
    std::string rowText(uint8_t row) const;
    uint8_t cursorColumn() const { return column_; }
    uint8_t cursorRow() const { return row_; }
    uint8_t attribute() const { return attribute_; }
    bool cursorVisible() const { return cursorVisible_; }

  private:
    void put(uint8_t character, uint8_t attribute, bool report);
    void advance(bool report);
    void lineFeed(bool report);
    void scroll(bool report);

    ConsoleBackend& backend_;
    ScreenCell cells_[kRows][kColumns];
    uint8_t column_ = 1;
    uint8_t row_ = 1;
    uint8_t attribute_ = kNormalAttribute;
    bool cursorVisible_ = true;
};

}  // namespace pc
