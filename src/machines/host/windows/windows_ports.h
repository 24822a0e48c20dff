// What is wired to each UART on Windows, and the COM ports this machine has.
//
// The station files are %PROGRAMDATA%\fwx\ports.conf (the machine's) and
// %APPDATA%\fwx\ports.conf (the user's, which wins for the ports it names), with the lines
// of the Linux ones. Variable names are the environment's in any case, as Windows takes them:
// fwx_com2 is FWX_COM2. --list-ports lists the ports of the device registry's Ports class.
#pragma once

#include <string>
#include <vector>

#include "machines/host/environment.h"
#include "machines/host/failure.h"
#include "machines/host/host_naming.h"
#include "machines/host/host_options.h"
#include "machines/host/port_listing.h"
#include "machines/host/port_setup.h"

namespace host {

// How Windows names its ports: COMn for COMn, the station files in the application data.
const HostNaming& windowsNaming();

// The variables of this process's environment, the names of fwx's own in capitals.
Variables windowsEnvironment();

// The station files to read, the machine's first. Only those that exist are listed.
std::vector<std::string> windowsStationFiles();

// Reads one station file; a file that is not there adds nothing.
Status readWindowsStationFile(const std::string& path, std::vector<PortSetting>& settings);

// The COM ports of the device registry, by number.
std::vector<FoundSerialDevice> findComPorts();

// The COM port a setting names as FoundSerialDevice::path has it: "\\.\COM12" and "com12"
// are "COM12".
std::string comPortName(const std::string& value);

}  // namespace host
