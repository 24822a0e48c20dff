// The bare PC's text screen read back from the pixels it drew on a framebuffer, as QEMU's
// screen dump (a binary PPM) gives them: the guest's cells are in its memory, where fwx-qemu
// cannot find them, but every cell was drawn in the screen font in a VGA colour, so each is
// found again by its glyph.
#pragma once

#include <string>

namespace fwxqemu {

// The cells of the screen in `ppm` as a VGA text page (80x25 cells of character and attribute,
// 4000 bytes), laid out as the kernel draws them: centred, each font pixel a square of the
// largest whole number of pixels that fits. A cell whose pixels match no glyph reads as '?'.
// Empty when `ppm` is no binary PPM of at least 640x400 pixels.
std::string cellsOfScreenDump(const std::string& ppm);

}  // namespace fwxqemu
