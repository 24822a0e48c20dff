// The live view's text: a header line with the totals, one line per slot, and a line for the
// operator, each fitted to the terminal's width (never its last column, which would wrap).
//
//   fwx-station  OK 12  failed 1  running 3  waiting 24  142/h  0:12:31
//   A1     ttyUSB0       modem code  ############.......  63%  203456  11.5k/s  0:18
//
// More slots than rows: the running slots are always shown, and the others take the rows
// left in turn, a page at a time as `page` counts up.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "station/slot_view.h"

namespace station {

// The lines to show on a terminal of `width` columns and `height` rows (at most `height` of
// them), printable ASCII only.
std::vector<std::string> viewLines(const ViewTotals& totals, const std::vector<SlotLine>& slots,
                                   int width, int height, size_t page);

// The columns the slots' names take: what the longest needs, 8 at least.
size_t nameWidth(const std::vector<SlotLine>& slots);

// One slot's line, as the view shows it, `width` columns at most, its name in `nameColumns`.
std::string slotLineText(const SlotLine& slot, int width, size_t nameColumns);

// `text` with every byte that is not printable ASCII as '?': what comes from outside (a
// device's name, the program's words) never reaches a terminal as a control.
std::string printable(const std::string& text);

// Seconds as "m:ss", or "h:mm:ss" from an hour on.
std::string clockText(double seconds);

}  // namespace station
