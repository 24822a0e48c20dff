// What is wired to each UART, gathered the same way for every executable that runs the
// program (fwx, fwx-qemu): the station files, the environment and the --port options become
// one plan of ports, each with the setting that chose it.
#pragma once

#include <string>
#include <vector>

#include "machines/host/environment.h"
#include "machines/host/host_naming.h"
#include "machines/host/host_options.h"
#include "machines/host/port_settings.h"

namespace host {

struct PortSetup {
    // The winning setting of each base, with who said it (for --list-ports and messages).
    std::vector<PortSetting> settings;
    // The ports to wire, each with its source; its notices and its error name the setting
    // as the user gave it.
    PortPlan plan;
};

// Resolves the station files' settings (`fromFiles`, the lowest layer first) with
// `environment` and `options`' --port settings, over the defaults of `naming`'s host. Unless
// `settingsOnly`, also makes the plan, with the device of each port.
PortSetup setUpPorts(const HostOptions& options, const std::vector<PortSetting>& fromFiles,
                     const Variables& environment, const HostNaming& naming,
                     bool settingsOnly = false);

}  // namespace host
