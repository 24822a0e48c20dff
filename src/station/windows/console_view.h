// The live view on the Windows console: its virtual terminal sequences (Windows 10 and later;
// a console that does not take them gets plain lines), its size from the screen buffer's
// window, and its echo of typed keys turned off while the view is up.
#pragma once

#include <memory>
#include <utility>

#include "station/station_display.h"

namespace station {

// The view on standard output; null when that is no console taking the sequences.
std::unique_ptr<StationDisplay> makeConsoleView();

// The console window's columns and rows, 0 and 0 when standard output is no console.
std::pair<int, int> consoleSize();

}  // namespace station
