// The plain display: one line per state change of each slot and one per message for the
// operator, never a control character, for a log or CI:
//
//   12:03:04 A1 /dev/ttyUSB0: flashing the loader
//   12:03:35 A1 /dev/ttyUSB0: FAILED: ERROR(13) Modem not responding
#pragma once

#include <string>
#include <vector>

#include "station/station_display.h"

namespace station {

class PlainLog : public StationDisplay {
  public:
    explicit PlainLog(Writer write) : write_(std::move(write)) {}

    void update(const ViewTotals& totals, const std::vector<SlotLine>& slots, double now,
                const std::string& timeOfDay) override;

  private:
    Writer write_;
    std::vector<SlotLine> shown_;
    std::string message_;
};

// What a slot in `line`'s phase does, in words: "flashing the loader", "FAILED: ERROR(13)
// Modem not responding".
std::string phasePhrase(const SlotLine& line);

}  // namespace station
