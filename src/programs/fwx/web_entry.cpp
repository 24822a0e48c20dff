// fwx in a browser: the page's serial port, screen and keys, the variables the page sets; no
// station files (a page has none to read).
#include "host_entry.h"
#include "machines/host/web/web_console.h"
#include "machines/host/web/web_real_time.h"
#include "machines/host/web/web_system.h"

namespace entry {

void prepareProcess() {}

host::Result<host::PortSetup> setUpPorts(const host::HostOptions& options, bool settingsOnly) {
    return host::setUpPorts(options, {}, host::webEnvironment(), host::webNaming(), settingsOnly);
}

std::string listPorts(const std::vector<host::PortSetting>& /*ports*/) {
    return "The browser lists no serial ports: the page asks for one, and the person chooses "
           "it.\n";
}

std::vector<host::FoundSerialDevice> serialDevices() {
    return {};
}

std::string deviceProblem(const std::string& /*value*/) {
    // The page's port is there or not when the run opens it; nothing tells before.
    return "";
}

std::unique_ptr<pc::ConsoleBackend> makeConsole(host::Diagnostics& /*diagnostics*/) {
    return std::make_unique<host::WebConsole>();
}

std::unique_ptr<pc::RealTimeSource> makeClock() {
    return std::make_unique<host::WebRealTime>();
}

std::unique_ptr<host::HostSystem> makeSystem() {
    return std::make_unique<host::WebSystem>();
}

}  // namespace entry
