// Reads the text off a screen the bare PC drew in two pixel values (the screen of a refused
// framebuffer), from a screen dump in binary PPM or from the framebuffer's bytes as they
// stand in memory (four a pixel, blue first, lines of four times the width): each pixel light
// or dark, each 8x16 cell matched against the screen font as drawn or inverted (a line of the
// machine's own is dark on light). Writes the 25 rows, blanks at the end of a row left off; a
// cell that matches no glyph reads as '?'.
//
//   plain-screen-text SCREEN.ppm
//   plain-screen-text --pixels WIDTH HEIGHT FRAMEBUFFER
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// Which pixels are light, row by row.
struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<bool> light;
};

bool lightPixel(const std::string& bytes, size_t at) {
    unsigned sum = 0;
    for (size_t i = at; i < at + 3; ++i) {
        sum += static_cast<uint8_t>(bytes[i]);
    }
    return sum > 3 * 128;
}

std::string contentsOf(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool readPpm(const char* path, Picture& picture) {
    const std::string ppm = contentsOf(path);
    std::istringstream in(ppm);
    std::string magic;
    unsigned maximum = 0;
    if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P6" ||
        maximum != 255) {
        return false;
    }
    in.get();  // the one blank before the pixels
    const auto start = static_cast<size_t>(in.tellg());
    const size_t pixels = size_t{picture.width} * picture.height;
    if (ppm.size() < start + pixels * 3) {
        return false;
    }
    for (size_t i = 0; i < pixels; ++i) {
        picture.light.push_back(lightPixel(ppm, start + i * 3));
    }
    return true;
}

bool readPixels(const char* width, const char* height, const char* path, Picture& picture) {
    picture.width = static_cast<unsigned>(std::strtoul(width, nullptr, 10));
    picture.height = static_cast<unsigned>(std::strtoul(height, nullptr, 10));
    const std::string bytes = contentsOf(path);
    const size_t pixels = size_t{picture.width} * picture.height;
    if (bytes.size() < pixels * 4) {
        return false;
    }
    for (size_t i = 0; i < pixels; ++i) {
        picture.light.push_back(lightPixel(bytes, i * 4));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Picture picture;
    const bool read = argc == 2   ? readPpm(argv[1], picture)
                      : argc == 5 ? std::string(argv[1]) == "--pixels" &&
                                        readPixels(argv[2], argv[3], argv[4], picture)
                                  : false;
    if (!read) {
        std::cerr << "usage: plain-screen-text SCREEN.ppm | --pixels WIDTH HEIGHT FRAMEBUFFER\n";
        return 2;
    }
    const unsigned width = picture.width;
    const unsigned height = picture.height;
    const unsigned scale =
        std::min(width / (kColumns * kCellWidth), height / (kRows * kCellHeight));
    if (scale == 0) {
        std::cerr << "plain-screen-text: smaller than 640x400 pixels\n";
        return 1;
    }
    const unsigned left = (width - kColumns * kCellWidth * scale) / 2;
    const unsigned top = (height - kRows * kCellHeight * scale) / 2;
    const auto light = [&](unsigned x, unsigned y) { return picture.light[size_t{y} * width + x]; };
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
