#include "machines/host/port_setup.h"

#include "machines/host/station_config.h"

namespace host {

PortSetup setUpPorts(const HostOptions& options, bool settingsOnly) {
    PortSetup setup;
    std::vector<PortSetting> fromFiles;
    for (const std::string& path : stationFilePaths()) {
        if (std::string error = readStationFile(path, fromFiles); !error.empty()) {
            setup.error = std::move(error);
            return setup;
        }
    }
    setup.settings = resolvePortSettings(fromFiles, options.ports);
    if (settingsOnly) {
        return setup;
    }
    applyPortSettings(setup.settings);
    setup.plan = portPlanFromEnvironment();
    for (PortAssignment& port : setup.plan.ports) {
        port.source = sourceOf(port.variable, setup.settings);
    }
    for (std::string& notice : setup.plan.notices) {
        notice = namingTheSource(notice, setup.settings);
    }
    if (!setup.plan.error.empty()) {
        setup.plan.error = namingTheSource(setup.plan.error, setup.settings);
    }
    return setup;
}

}  // namespace host
