// What Windows tells of a slot's COM port without opening it: whether the system has a device
// of that name (QueryDosDevice, which lists a port as its driver makes it and forgets it when
// its adapter is unplugged), and the serial number of the USB device above the port in the
// device tree (SetupAPI and the configuration manager).
#pragma once

#include <string>

namespace station {

// "COM3" of "COM3", "com3" or "\\.\COM3"; empty when `device` names no COM port.
std::string comPortName(const std::string& device);

// Whether the system has the COM port `name` ("COM3") now.
bool comPortPresent(const std::string& name);

// The serial number of the USB device the COM port `name` hangs off; empty when none.
std::string comPortUsbSerial(const std::string& name);

}  // namespace station
