// Code page 437, the PC's character set: every one of its 256 characters has a glyph on the
// screen (faces and card suits for the control codes, accented letters, box drawing, shades
// and blocks, Greek and mathematical signs), for showing the screen on a host terminal.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The Unicode code point of the glyph the PC shows for `character`, controls included
// (0x1B is a left arrow, 0x00 a blank).
char32_t cp437Glyph(uint8_t character);

// An ASCII character that stands for the glyph of `character` where a terminal's character
// set lacks it: the base letter of an accented one, '+', '-', '|' and '=' for box drawing,
// '.' for the light shade, '#' for blocks, '?' where nothing is close.
char cp437AsciiStandIn(uint8_t character);

// Appends the UTF-8 form of code point `code` to `out`.
void appendUtf8(char32_t code, std::string& out);

// Appends the UTF-8 form of code page 437 character `character` to `out`. Characters below
// 0x80 are ASCII and appended as they are (controls included, so that the terminal acts on
// them).
void appendCp437AsUtf8(uint8_t character, std::string& out);

}  // namespace host
