// The text --list-ports prints, whichever host found the devices: one line per serial device
// with the port wired to it, what is known about it (USB vendor:product, serial number,
// driver), its other names, then the wired ports whose devices are not among them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "machines/host/port_settings.h"

namespace host {

struct FoundSerialDevice {
    std::string path;               // as the user names it: "/dev/ttyUSB0", "COM7"
    std::string kind;               // "UART", "USB serial", "USB modem"
    std::vector<std::string> byId;  // other names that lead to it (/dev/serial/by-id links)
    std::string access;             // "read/write", or why not: "no access (group dialout)"
    std::string usbId;              // a USB device's "vendor:product" ("0403:6001"), or empty
    std::string serialNumber;       // its serial number, when it has one
    std::string driver;             // the driver behind it ("ftdi_sio"), or its friendly name
};

// The listing of `devices` with the port that `ports` wires to each. `resolve` gives the
// device a port's value names, in the form of FoundSerialDevice::path. Without `ports`, no
// port column.
std::string portListing(const std::vector<FoundSerialDevice>& devices,
                        const std::vector<PortSetting>& ports,
                        const std::function<std::string(const std::string&)>& resolve);

}  // namespace host
