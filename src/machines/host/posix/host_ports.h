// What is wired to each UART on this host: the station files in their XDG places, the
// process's environment and the --port options, as one plan.
#pragma once

#include "machines/host/environment.h"
#include "machines/host/host_naming.h"
#include "machines/host/host_options.h"
#include "machines/host/port_setup.h"

namespace host {

// How the POSIX host names its ports: /dev/ttyS(n-1) for COMn, ttys, the XDG station files.
const HostNaming& posixNaming();

// The variables of this process's environment, each its own source.
Variables environmentVariables();

// The port plan of the environment alone.
inline PortPlan portPlanFromEnvironment() {
    return portPlanFrom(environmentVariables());
}

// Reads the station files and sets up the ports with the environment and `options`; the
// failure is a station file that cannot be read or holds a bad line (the run stops, exit 64).
Result<PortSetup> setUpHostPorts(const HostOptions& options, bool settingsOnly = false);

}  // namespace host
