// How a host names what the user sees of its serial ports: the device an unset COM port stands
// for, what a device is called and where the station files are. Each host has its own
// (posix/, windows/, web/), and the portable code is handed it.
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct HostNaming {
    // The host's own serial port of COM `com` (1 to 4): /dev/ttyS(n-1) on Linux, COMn on
    // Windows.
    std::string (*comDevice)(uint8_t com);
    const char* deviceWord;    // what the help text calls a device: "a tty", "COMn"
    const char* stationFiles;  // where the help text says the station files are
};

}  // namespace host
