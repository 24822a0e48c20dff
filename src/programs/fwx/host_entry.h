// What fwx's main asks of the host it is built for. One file per host defines these
// (posix_entry.cpp, windows_entry.cpp), and the build compiles the one of its platform.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machines/host/diagnostics.h"
#include "machines/host/failure.h"
#include "machines/host/host_options.h"
#include "machines/host/host_system.h"
#include "machines/host/port_listing.h"
#include "machines/host/port_settings.h"
#include "machines/host/port_setup.h"
#include "machines/pc/console.h"
#include "machines/pc/real_time.h"

namespace entry {

// Done first: the standard streams made safe to use, writes that fail said rather than fatal.
void prepareProcess();

// The station files read and the ports set up with the environment and `options`.
host::Result<host::PortSetup> setUpPorts(const host::HostOptions& options, bool settingsOnly);

// The text --list-ports prints, with the port `ports` wires to each device.
std::string listPorts(const std::vector<host::PortSetting>& ports);

// The serial devices of this machine, as --list-ports lists them.
std::vector<host::FoundSerialDevice> serialDevices();

// Why the serial device `value` (as the user gave it) cannot be opened, as the end of "COM2
// is X (source), which ...": "does not exist", "is not a terminal device"; empty when no
// reason is seen before opening it.
std::string deviceProblem(const std::string& value);

// The host's console, real-time clock and system for one run.
std::unique_ptr<pc::ConsoleBackend> makeConsole(host::Diagnostics& diagnostics);
std::unique_ptr<pc::RealTimeSource> makeClock();
std::unique_ptr<host::HostSystem> makeSystem();

}  // namespace entry
