// fwx-station from its command line to its exit status, on the system the host gives: the
// options, the slots, every check that can be made before anything is flashed (each bad
// setting one line on standard error, exit 64), then the station's run.
#pragma once

#include <string>
#include <vector>

#include "station/station_system.h"

namespace station {

// `arguments` without the program's own name; `version` is the build's.
int stationMain(const std::vector<std::string>& arguments, StationSystem& system,
                const std::string& version);

}  // namespace station
