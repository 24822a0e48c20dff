// Code page 437 as Unicode: the PC's character set for the upper half (accented letters, box
// drawing, shades and blocks, Greek and mathematical signs), for showing the screen on a UTF-8
// terminal.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Appends the UTF-8 form of code page 437 character `character` to `out`. Characters below
// 0x80 are ASCII and appended as they are (controls included, so that the terminal acts on
// them).
void appendCp437AsUtf8(uint8_t character, std::string& out);

}  // namespace host
