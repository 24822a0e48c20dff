/*
 * Collects this host's share of the port setup, namely station files, process environment and
 * device naming, and passes it with the options to setUpPorts. The station files share one list in
 * the order stationFilePaths gives, since a later setting for a base wins, and the first file that
 * fails ends the setup.
 */
#include "machines/host/posix/host_ports.h"

#include <cstring>

#include "machines/host/posix/station_config.h"

extern char** environ;

namespace host {

namespace {

std::string posixComDevice(uint8_t com) {
    // COM ports count from 1 and ttyS devices from 0, so COM1 is /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(com - 1);
}

}  // namespace

const HostNaming& posixNaming() {
    static const HostNaming naming{posixComDevice, "a tty",
                                   "/etc/xdg/fwx/ports.conf and ~/.config/fwx/ports.conf"};
    return naming;
}

std::string hostUsage() {
    return hostUsage(posixNaming());
}

Variables environmentVariables() {
    Variables variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals == nullptr) {
            continue;
        }
        std::string name(*entry, static_cast<size_t>(equals - *entry));
        // Splitting at the first equals sign keeps any others in the value, and "NAME=" is kept
        // with an empty value.
        variables.push_back(Variable{name, equals + 1, name});
    }
    return variables;
}

Result<PortSetup> setUpHostPorts(const HostOptions& options, bool settingsOnly) {
    std::vector<PortSetting> fromFiles;
    for (const std::string& path : stationFilePaths()) {
        if (Status read = readStationFile(path, fromFiles); !read) {
            return read.failure();
        }
    }
    return setUpPorts(options, fromFiles, environmentVariables(), posixNaming(), settingsOnly);
}

}  // namespace host
