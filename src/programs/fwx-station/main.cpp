// fwx-station: flashes many modems at once, one fwx for each unit, and shows and records every
// unit. Its logic is in src/station, on the system of the host it is built for.
#include <memory>
#include <string>
#include <vector>

#include "station/station_main.h"
#include "station/station_system.h"

int main(int argc, char** argv) {
    const std::unique_ptr<station::StationSystem> system = station::makeStationSystem();
    return station::stationMain(std::vector<std::string>(argv + 1, argv + argc), *system,
                                FWX_VERSION);
}
