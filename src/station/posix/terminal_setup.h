// The live view on a POSIX terminal: the control strings of the terminal's terminfo entry
// (cursor addressing is a must; clearing a line, the alternate screen and hiding the cursor
// are used where the entry has them), its size from the kernel, and its echo turned off while
// the view is up, so that keys typed at it do not scatter over the lines.
#pragma once

#include <memory>

#include "station/station_display.h"

namespace station {

// The view on standard output; null when that is no terminal, or one without cursor
// addressing (TERM=dumb).
std::unique_ptr<StationDisplay> makeTerminalView();

}  // namespace station
