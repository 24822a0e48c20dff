#include "machines/qemu/screen_dump.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <sstream>

#include "machines/firmware/screen_font.h"

namespace fwxqemu {
namespace {

constexpr unsigned kColumns = 80;
constexpr unsigned kRows = 25;
constexpr unsigned kCellWidth = firmware::kGlyphColumns;
constexpr unsigned kCellHeight = firmware::kGlyphRows;
// The cursor covers the cell's last two rows in its foreground colour.
constexpr unsigned kCursorRows = 2;

constexpr std::array<uint32_t, 16> kVgaColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The VGA colour nearest to a pixel: a framebuffer of fewer than 8 bits a channel rounds them.
uint8_t nearestColour(uint8_t r, uint8_t g, uint8_t b) {
    uint8_t best = 0;
    int bestDistance = 1 << 30;
    for (uint8_t i = 0; i < kVgaColours.size(); ++i) {
        const int dr = static_cast<int>((kVgaColours[i] >> 16) & 0xFF) - r;
        const int dg = static_cast<int>((kVgaColours[i] >> 8) & 0xFF) - g;
        const int db = static_cast<int>(kVgaColours[i] & 0xFF) - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

using Rows = std::array<uint8_t, kCellHeight>;

// Each glyph's rows to its character, whole and without the cursor's rows; where glyphs are
// alike (the blanks 00, 20 and FF) the lowest printable one is taken.
struct GlyphIndex {
    std::map<Rows, uint8_t> whole;
    std::map<Rows, uint8_t> aboveCursor;

    GlyphIndex() {
        for (int code = 255; code >= 0; --code) {
            Rows rows{};
            for (unsigned row = 0; row < kCellHeight; ++row) {
                rows[row] = firmware::kScreenFont[code][row];
            }
            Rows top = rows;
            for (unsigned row = kCellHeight - kCursorRows; row < kCellHeight; ++row) {
                top[row] = 0;
            }
            whole[rows] = static_cast<uint8_t>(code);
            aboveCursor[top] = static_cast<uint8_t>(code);
        }
        // A blank is a space, whatever else looks like one.
        whole[Rows{}] = ' ';
        aboveCursor[Rows{}] = ' ';
    }
};

}  // namespace

std::string cellsOfScreenDump(const std::string& ppm) {
    std::istringstream in(ppm);
    std::string magic;
    unsigned width = 0;
    unsigned height = 0;
    unsigned maximum = 0;
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255) {
        return "";
    }
    in.get();  // the one blank before the pixels
    const size_t start = static_cast<size_t>(in.tellg());
    const unsigned scale =
        std::min(width / (kColumns * kCellWidth), height / (kRows * kCellHeight));
    if (scale == 0 || ppm.size() < start + size_t{width} * height * 3) {
        return "";
    }
    const unsigned left = (width - kColumns * kCellWidth * scale) / 2;
    const unsigned top = (height - kRows * kCellHeight * scale) / 2;
    const auto colourAt = [&](unsigned x, unsigned y) {
        const size_t at = start + (size_t{y} * width + x) * 3;
        return nearestColour(static_cast<uint8_t>(ppm[at]), static_cast<uint8_t>(ppm[at + 1]),
                             static_cast<uint8_t>(ppm[at + 2]));
    };

    static const GlyphIndex glyphs;
    std::string page(kColumns * kRows * 2, '\0');
    for (unsigned cell = 0; cell < kColumns * kRows; ++cell) {
        const unsigned x0 = left + (cell % kColumns) * kCellWidth * scale;
        const unsigned y0 = top + (cell / kColumns) * kCellHeight * scale;
        std::array<std::array<uint8_t, kCellWidth>, kCellHeight> colours{};
        uint8_t background = colourAt(x0, y0);
        uint8_t foreground = background;
        for (unsigned row = 0; row < kCellHeight; ++row) {
            for (unsigned column = 0; column < kCellWidth; ++column) {
                colours[row][column] = colourAt(x0 + column * scale, y0 + row * scale);
                if (colours[row][column] != background) {
                    foreground = colours[row][column];
                }
            }
        }
        // Of the cell's two colours either may be the glyph's. A background is one of the low
        // eight colours; where both readings make a glyph (an inverse glyph of another, a left
        // and a right half) the one with less ink is taken.
        uint8_t character = '?';
        int leastInk = 1 << 30;
        const uint8_t drawnBackground = background;
        const uint8_t drawnForeground = foreground;
        for (const bool swapped : {false, true}) {
            const uint8_t ink = swapped ? drawnBackground : drawnForeground;
            const uint8_t paper = swapped ? drawnForeground : drawnBackground;
            if (paper >= 8 || (swapped && ink == paper)) {
                continue;
            }
            Rows rows{};
            int inkPixels = 0;
            for (unsigned row = 0; row < kCellHeight; ++row) {
                for (unsigned column = 0; column < kCellWidth; ++column) {
                    if (colours[row][column] == ink && ink != paper) {
                        rows[row] = static_cast<uint8_t>(rows[row] | (0x80u >> column));
                        ++inkPixels;
                    }
                }
            }
            Rows above = rows;
            for (unsigned row = kCellHeight - kCursorRows; row < kCellHeight; ++row) {
                above[row] = 0;
            }
            const auto whole = glyphs.whole.find(rows);
            const auto cursor = glyphs.aboveCursor.find(above);
            if ((whole != glyphs.whole.end() || cursor != glyphs.aboveCursor.end()) &&
                inkPixels < leastInk) {
                leastInk = inkPixels;
                character = whole != glyphs.whole.end() ? whole->second : cursor->second;
                foreground = ink;
                background = paper;
            }
        }
        // One bright colour all over is a full block: no background is bright.
        if (drawnForeground == drawnBackground && drawnBackground >= 8) {
            character = 0xDB;
            foreground = drawnBackground;
            background = 0;
        }
        page[cell * 2] = static_cast<char>(character);
        page[cell * 2 + 1] = static_cast<char>((background << 4) | foreground);
    }
    return page;
}

}  // namespace fwxqemu
