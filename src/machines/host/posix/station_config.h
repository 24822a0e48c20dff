// The station files: which device stands behind each COM port of this machine, kept so that
// nobody has to set FWX_COMn for every run.
//
// Two files, the system's and the user's, in the XDG places: the first "fwx/ports.conf" found
// in $XDG_CONFIG_DIRS (default /etc/xdg), then $XDG_CONFIG_HOME/fwx/ports.conf (default
// ~/.config/fwx/ports.conf). The user's file overrides the system's for the ports it names;
// the environment and the host options override both. Each line is "COMn = DEVICE" or
// "HEX = DEVICE" (a base address, as FWX_PORT_<hex>), with the same values the variables
// take; blank lines and lines whose first non-blank character is '#' are skipped.
#pragma once

#include <string>
#include <vector>

#include "machines/host/failure.h"
#include "machines/host/port_settings.h"

namespace host {

// The station files to read, the system's first. Only those that exist are listed.
std::vector<std::string> stationFilePaths();

// Reads one station file into `settings` (appended in file order). A file that does not exist
// adds nothing. The failure is one line that names the file (and the line) and what is wrong:
// a line that is not a setting, a port named twice, a file that is not a regular file or
// cannot be read. Nothing is appended on failure.
Status readStationFile(const std::string& path, std::vector<PortSetting>& settings);

}  // namespace host
