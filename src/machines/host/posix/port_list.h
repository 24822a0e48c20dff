// The serial devices of this machine, as --list-ports shows them: ttyS ports with a UART
// behind them, USB serial adapters (ttyUSB) and USB modems (ttyACM), each with its stable
// names under /dev/serial/by-id, whether this user may open it, and the port wired to it.
// Linux's: what it knows of a device comes from sysfs and udev's names.
//
// Everything is looked up below a root directory, "/" on a real machine; tests give a tree of
// their own with a dev/ and a sys/ in it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "machines/host/port_listing.h"
#include "machines/host/port_settings.h"

namespace host {

// The root that --list-ports and the device checks look below: $FWX_SYSROOT, or "/".
std::string deviceRoot();

// The serial devices below `root`, sorted by name within each kind.
std::vector<FoundSerialDevice> findSerialDevices(const std::string& root);

// `path` with its symbolic links followed below `root` (at most a few hops), as an absolute
// path seen from inside the root. A path that is no link comes back as it is.
std::string resolveBelow(const std::string& root, const std::string& path);

// Whether the ttyS port `name` ("ttyS0") has a UART behind it: 1 yes, 0 no, -1 unknown.
int uartBehind(const std::string& root, const std::string& name);

// What a user who may not open `file` (a device) can do about it: " (the device belongs to
// group dialout; join it with: sudo usermod -aG dialout $USER, then log in again)", or empty
// when the file's group is unknown or this user is in it already.
std::string permissionHint(const std::string& file);

// Whether the character device `device` (a st_rdev) is a terminal as far as sysfs below
// `root` tells without opening it: false when sysfs files it under another class (/dev/null
// is a memory device), true when it does not know it (a pty) or calls it a tty.
bool isTerminalDevice(const std::string& root, dev_t device);

// The text --list-ports prints: one line per device with the port that `ports` wires to it,
// then the wired ports whose devices are not among them. Without `ports`, no port column.
std::string describeSerialDevices(const std::string& root, const std::vector<PortSetting>& ports);

}  // namespace host
