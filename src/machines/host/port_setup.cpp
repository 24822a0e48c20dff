/*
 * Merges all layers into the winning settings, feeds those back as variables to build the port
 * plan, then fills in each planned port's device.
 */
#include "machines/host/port_setup.h"

#include "machines/host/port_settings.h"

namespace host {

PortSetup setUpPorts(const HostOptions& options, const std::vector<PortSetting>& fromFiles,
                     const Variables& environment, const HostNaming& naming, bool settingsOnly) {
    PortSetup setup;
    setup.settings = resolvePortSettings(fromFiles, environment, options.ports, naming);
    if (!settingsOnly) {
        setup.plan = portPlanFrom(withPortSettings(environment, setup.settings));
        for (PortAssignment& port : setup.plan.ports) {
            // A setting given explicitly, else the port's default device.
            const uint8_t com = comOfBase(port.base);
            // A base outside the COM ports has no host default, so its value is used even when not
            // explicitly set.
            port.device = port.explicitlySet || com == 0 ? port.value : naming.comDevice(com);
        }
    }
    return setup;
}

}  // namespace host
