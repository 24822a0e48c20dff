// The text screen: 80x25 cells of character and attribute. In VGA text mode 3 they are the
// text page at 0xB8000 and the cursor's position and shape are the CRT controller's (index
// 0x3D4, data 0x3D5). On a framebuffer (screenDrawWith) the cells are kept in memory, each
// cell that changes is drawn, and so is the cursor; the CRT controller is left alone. The
// screen procedures of the platform work on both, with the same rules as the PC model's
// screen: positions from 1, teletype output keeping each cell's attribute, scrolling at the
// bottom (which reads the cells, never what was drawn).
#include <cstdint>

#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"
#include "machines/firmware/text_attribute.h"
#include "platform/text_codes.h"

namespace barepc {

namespace {

constexpr uint8_t kColumns = 80;
constexpr uint8_t kRows = 25;

constexpr uint16_t kCrtIndex = 0x3D4;
constexpr uint16_t kCrtData = 0x3D5;
namespace crt {
constexpr uint8_t kCursorStart = 0x0A;
constexpr uint8_t kCursorEnd = 0x0B;
constexpr uint8_t kCursorHigh = 0x0E;
constexpr uint8_t kCursorLow = 0x0F;
constexpr uint8_t kCursorDisable = 0x20;  // in the cursor start register
constexpr uint8_t kScanLineMask = 0x1F;
}  // namespace crt

constexpr uint16_t kCells = uint16_t{kRows} * kColumns;
constexpr int32_t kNoCursor = -1;

volatile uint16_t* const vgaCells = reinterpret_cast<volatile uint16_t*>(0xB8000);
uint16_t memoryCells[kCells];

struct ScreenState {
    uint8_t column = 1;
    uint8_t row = 1;
    uint8_t attribute = firmware::kNormalAttribute;
    uint8_t normalStart = 0x0D;  // the cursor shape found at boot
    uint8_t normalEnd = 0x0E;
    bool inMemory = false;          // the cells are memoryCells, drawn by `painter`
    CellPainter painter = nullptr;  // null in memory: nobody sees the cells
    bool cursorHidden = false;
    int32_t drawnCursor = kNoCursor;  // the cell the cursor is drawn over
};
ScreenState state;

uint16_t cellAt(uint16_t index) {
    return state.inMemory ? memoryCells[index] : vgaCells[index];
}

void paint(int32_t index, bool cursor) {
    if (index != kNoCursor && state.painter != nullptr) {
        const auto cell = static_cast<uint16_t>(index);
        state.painter(cell, memoryCells[cell], cursor);
    }
}

void setCell(uint16_t index, uint16_t value) {
    if (!state.inMemory) {
        vgaCells[index] = value;
    } else if (memoryCells[index] != value) {
        memoryCells[index] = value;
        paint(index, index == state.drawnCursor);
    }
}

// Index and data go through two ports, so nothing else may select another index between the two
// accesses.
uint8_t crtRead(uint8_t index) {
    outb(kCrtIndex, index);
    return inb(kCrtData);
}

void crtWrite(uint8_t index, uint8_t value) {
    outb(kCrtIndex, index);
    outb(kCrtData, value);
}

uint16_t indexOf(uint8_t column, uint8_t row) {
    return static_cast<uint16_t>((row - 1) * kColumns + (column - 1));
}

uint16_t cellOf(uint8_t character, uint8_t attribute) {
    return static_cast<uint16_t>((attribute << 8) | character);
}

void showCursor() {
    const uint16_t offset = indexOf(state.column, state.row);
    if (state.inMemory) {
        const int32_t target = state.cursorHidden ? kNoCursor : offset;
        if (target != state.drawnCursor) {
            const int32_t old = state.drawnCursor;
            state.drawnCursor = target;
            paint(old, false);
            paint(target, true);
        }
        return;
    }
    crtWrite(crt::kCursorHigh, static_cast<uint8_t>(offset >> 8));
    crtWrite(crt::kCursorLow, static_cast<uint8_t>(offset & 0xFF));
}

// Drawn, only the cells whose contents move change on the framebuffer.
void scroll() {
    for (uint16_t i = 0; i < kCells - kColumns; ++i) {
        setCell(i, cellAt(static_cast<uint16_t>(i + kColumns)));
    }
    const auto blank = static_cast<uint8_t>(cellAt(indexOf(kColumns, kRows)) >> 8);
    for (uint8_t column = 1; column <= kColumns; ++column) {
        setCell(indexOf(column, kRows), cellOf(' ', blank));
    }
}

void lineFeed() {
    if (state.row < kRows) {
        ++state.row;
    } else {
        scroll();
    }
}

void put(uint8_t character, uint8_t attribute) {
    setCell(indexOf(state.column, state.row), cellOf(character, attribute));
    if (state.column < kColumns) {
        ++state.column;
    } else {
        state.column = 1;
        lineFeed();
    }
    showCursor();
}

uint8_t clampTo(uint8_t value, uint8_t high) {
    return value < 1 ? 1 : (value > high ? high : value);
}

void takeCursorShape() {
    if (state.inMemory) {
        return;
    }
    state.normalStart = static_cast<uint8_t>(crtRead(crt::kCursorStart) & crt::kScanLineMask);
    state.normalEnd = static_cast<uint8_t>(crtRead(crt::kCursorEnd) & crt::kScanLineMask);
}

}  // namespace

void screenDrawWith(CellPainter painter) {
    state.inMemory = true;
    state.painter = painter;
}

void screenInstall() {
    takeCursorShape();
    // Set before the clear, which fills the screen with the current attribute.
    screenSetAttribute(firmware::kNormalAttribute);
    screenClear();
}

// Unlike screenInstall, leaves the cells alone and goes on from the given position.
void screenAdopt(uint8_t column, uint8_t row) {
    takeCursorShape();
    screenSetAttribute(firmware::kNormalAttribute);
    screenSetCursor(column, row);
}

void screenCursor(uint8_t& column, uint8_t& row) {
    column = state.column;
    row = state.row;
}

void screenNotice(uint8_t row, const char* text) {
    constexpr uint8_t kNoticeAttribute =
        text_attribute::of(text_attribute::kBlack, text_attribute::kGrey);
    for (uint8_t column = 1; column <= kColumns && text != nullptr && *text != '\0'; ++column) {
        setCell(indexOf(column, row), cellOf(static_cast<uint8_t>(*text++), kNoticeAttribute));
    }
}

void screenTeletype(uint8_t character) {
    switch (character) {
        case control::kCarriageReturn:
            state.column = 1;
            break;
        case control::kLineFeed:
            lineFeed();
            break;
        case control::kBackspace:
            if (state.column > 1) {
                --state.column;
            }
            break;
        case control::kBell:
            return;
        default:
            put(character, static_cast<uint8_t>(cellAt(indexOf(state.column, state.row)) >> 8));
            return;
    }
    showCursor();
}

}  // namespace barepc

using barepc::state;

void screenClear() {
    for (uint16_t i = 0; i < barepc::kCells; ++i) {
        barepc::setCell(i, barepc::cellOf(' ', state.attribute));
    }
    state.column = 1;
    state.row = 1;
    barepc::showCursor();
}

void screenSetCursor(uint8_t column, uint8_t row) {
    state.column = barepc::clampTo(column, barepc::kColumns);
    state.row = barepc::clampTo(row, barepc::kRows);
    barepc::showCursor();
}

void screenSetAttribute(uint8_t attribute) {
    state.attribute = attribute;
}

void screenSetBackground(uint8_t colour) {
    state.attribute = firmware::withBackground(state.attribute, colour);
}

void screenSetCursorShape(CursorShape shape) {
    if (state.inMemory) {
        state.cursorHidden = shape == CursorShape::Hidden;
        barepc::showCursor();
        return;
    }
    if (shape == CursorShape::Hidden) {
        barepc::crtWrite(barepc::crt::kCursorStart, barepc::crt::kCursorDisable);
        return;
    }
    barepc::crtWrite(barepc::crt::kCursorStart, state.normalStart);
    barepc::crtWrite(barepc::crt::kCursorEnd, state.normalEnd);
}

// Does not clear the screen, so the text already there stays readable.
void screenRestoreMode() {
    state.attribute = firmware::kNormalAttribute;
    screenSetCursorShape(CursorShape::Normal);
}

// Control characters are not acted on here: a line feed is stored as a cell like any other
// character.
void screenWriteString(const char* text) {
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        barepc::put(static_cast<uint8_t>(*p), state.attribute);
    }
}

void screenWriteChar(uint8_t character) {
    barepc::put(character, state.attribute);
}
