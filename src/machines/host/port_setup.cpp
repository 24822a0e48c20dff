/*
 * Resolves the layers of port settings and, unless only the settings are wanted, makes the plan
 * from the variables that carry the winners.
 */
#include "machines/host/port_setup.h"

namespace host {

PortSetup setUpPorts(const HostOptions& options, const std::vector<PortSetting>& fromFiles,
                     const Variables& environment, bool settingsOnly) {
    PortSetup setup;
    setup.settings = resolvePortSettings(fromFiles, environment, options.ports);
    if (!settingsOnly) {
        setup.plan = portPlanFrom(withPortSettings(environment, setup.settings));
    }
    return setup;
}

}  // namespace host
