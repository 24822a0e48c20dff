// What Linux tells of a slot's device without opening it (opening a serial port can change its
// modem-control lines and so reset a modem): whether it is there, whether it is a terminal
// device (sysfs files every character device under its class; a pty has none), who holds its
// lock (/proc/locks), and the serial number of the USB adapter behind it (sysfs).
#pragma once

#include <string>

#include "station/station_system.h"

namespace station {

DeviceCheck checkDeviceAt(const std::string& device);

// The serial number of the USB device that the tty called `ttyName` ("ttyUSB0") hangs off,
// looked up below `root` ("/", or a test's tree with a sys/ in it); empty when there is none.
std::string usbSerialOf(const std::string& root, const std::string& ttyName);

// The same for the device at `device`, whose links are followed to the tty's own name.
std::string usbSerialOfDevice(const std::string& device);

}  // namespace station
