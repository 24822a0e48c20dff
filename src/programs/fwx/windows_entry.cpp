// fwx on Windows: COM ports, the console, the station files in the user's and the machine's
// application data.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "host_entry.h"
#include "machines/host/windows/com_calls.h"
#include "machines/host/windows/com_port.h"
#include "machines/host/windows/windows_console.h"
#include "machines/host/windows/windows_ports.h"
#include "machines/host/windows/windows_real_time.h"
#include "machines/host/windows/windows_system.h"

namespace entry {

void prepareProcess() {
    // Standard output and error keep the bytes written: no CR is put before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    // A failing system call gives its error to the caller rather than a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

host::Result<host::PortSetup> setUpPorts(const host::HostOptions& options, bool settingsOnly) {
    std::vector<host::PortSetting> fromFiles;
    for (const std::string& path : host::windowsStationFiles()) {
        if (host::Status read = host::readWindowsStationFile(path, fromFiles); !read) {
            return read.failure();
        }
    }
    return host::setUpPorts(options, fromFiles, host::windowsEnvironment(), host::windowsNaming(),
                            settingsOnly);
}

std::string listPorts(const std::vector<host::PortSetting>& ports) {
    return host::portListing(host::findComPorts(), ports, host::comPortName);
}

std::vector<host::FoundSerialDevice> serialDevices() {
    return host::findComPorts();
}

std::string deviceProblem(const std::string& value) {
    // Nothing tells before an open whether a COM port is there (the device map of wine's
    // prefix answers no for a port it does open): the port is opened alone and closed again,
    // with the system's own calls, before the run's own open.
    return host::comPortProblem(value, host::realComCalls());
}

std::unique_ptr<pc::ConsoleBackend> makeConsole(host::Diagnostics& diagnostics) {
    return std::make_unique<host::WindowsConsole>(diagnostics);
}

std::unique_ptr<pc::RealTimeSource> makeClock() {
    return std::make_unique<host::WindowsRealTime>();
}

std::unique_ptr<host::HostSystem> makeSystem() {
    return std::make_unique<host::WindowsSystem>();
}

}  // namespace entry
