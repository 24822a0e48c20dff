// How the station shows its slots: a live view redrawn in place on a terminal, or plain lines,
// one per state change of each slot, for a log or CI.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "station/slot_view.h"

namespace station {

class StationDisplay {
  public:
    virtual ~StationDisplay() = default;
    // The slots and totals as they are now, at `now` seconds of the station's clock and at
    // `timeOfDay` ("12:03:04"). A display may show less often than it is told.
    virtual void update(const ViewTotals& totals, const std::vector<SlotLine>& slots, double now,
                        const std::string& timeOfDay) = 0;
    // The terminal's size changed.
    virtual void resized() {}
    // How often the display wants update() while nothing happens, in seconds (its clocks
    // move); 0 when never.
    virtual double tick() const { return 0; }
    // Done: the terminal is put back as it was.
    virtual void close() {}
    // Whether the display is a live view, after which the final report lists every slot.
    virtual bool live() const { return false; }
};

using Writer = std::function<void(const std::string&)>;

}  // namespace station
