// Reads the text off a screen the bare PC drew in two pixel values (the screen of a refused
// framebuffer), from a screen dump in binary PPM: each pixel light or dark, each 8x16 cell
// matched against the screen font as drawn or inverted (a line of the machine's own is dark
// on light). Writes the 25 rows, blanks at the end of a row left off; a cell that matches no
// glyph reads as '?'.
//
//   plain-screen-text SCREEN.ppm
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "machines/firmware/screen_font.h"

namespace {

constexpr unsigned kColumns = 80;
constexpr unsigned kRows = 25;
constexpr unsigned kCellWidth = firmware::kGlyphColumns;
constexpr unsigned kCellHeight = firmware::kGlyphRows;

using Glyph = std::array<uint8_t, kCellHeight>;

std::map<Glyph, char> glyphIndex() {
    std::map<Glyph, char> index;
    for (int code = 0x7E; code >= 0x20; --code) {
        Glyph glyph{};
        std::copy_n(firmware::kScreenFont[code], kCellHeight, glyph.begin());
        index[glyph] = static_cast<char>(code);
    }
    return index;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: plain-screen-text SCREEN.ppm\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string ppm((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream in(ppm);
    std::string magic;
    unsigned width = 0;
    unsigned height = 0;
    unsigned maximum = 0;
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255) {
        std::cerr << "plain-screen-text: " << argv[1] << ": no binary PPM\n";
        return 1;
    }
    in.get();
    const auto start = static_cast<size_t>(in.tellg());
    const unsigned scale =
        std::min(width / (kColumns * kCellWidth), height / (kRows * kCellHeight));
    if (scale == 0 || ppm.size() < start + size_t{width} * height * 3) {
        std::cerr << "plain-screen-text: " << argv[1] << ": smaller than 640x400 pixels\n";
        return 1;
    }
    const unsigned left = (width - kColumns * kCellWidth * scale) / 2;
    const unsigned top = (height - kRows * kCellHeight * scale) / 2;
    const auto light = [&](unsigned x, unsigned y) {
        const size_t at = start + (size_t{y} * width + x) * 3;
        unsigned sum = 0;
        for (size_t i = at; i < at + 3; ++i) {
            sum += static_cast<uint8_t>(ppm[i]);
        }
        return sum > 3 * 128;
    };
    static const std::map<Glyph, char> glyphs = glyphIndex();
    for (unsigned row = 0; row < kRows; ++row) {
        std::string line;
        for (unsigned column = 0; column < kColumns; ++column) {
            Glyph drawn{};
            for (unsigned y = 0; y < kCellHeight; ++y) {
                for (unsigned x = 0; x < kCellWidth; ++x) {
                    if (light(left + (column * kCellWidth + x) * scale,
                              top + (row * kCellHeight + y) * scale)) {
                        drawn[y] = static_cast<uint8_t>(drawn[y] | (0x80u >> x));
                    }
                }
            }
            Glyph inverted = drawn;
            for (uint8_t& bits : inverted) {
                bits = static_cast<uint8_t>(~bits);
            }
            const auto found = glyphs.find(drawn);
            const auto foundInverted = glyphs.find(inverted);
            line += found != glyphs.end()           ? found->second
                    : foundInverted != glyphs.end() ? foundInverted->second
                                                    : '?';
        }
        line.erase(line.find_last_not_of(' ') + 1);
        std::cout << line << '\n';
    }
    return 0;
}
