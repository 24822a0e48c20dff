/*
 * Gathers the process's environment and the station files' settings and hands both to setUpPorts.
 * The files are read in the order stationFilePaths gives, which has to be lowest layer first,
 * since a later setting wins. The first file that fails ends the set-up with its failure.
 */
#include "machines/host/posix/host_ports.h"

#include <cstring>

#include "machines/host/posix/station_config.h"

extern char** environ;

namespace host {

Variables environmentVariables() {
    Variables variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // Cut at the first '=', so a value may contain more.
        const char* equals = std::strchr(*entry, '=');
        if (equals == nullptr) {
            continue;
        }
        std::string name(*entry, static_cast<size_t>(equals - *entry));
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
    return setUpPorts(options, fromFiles, environmentVariables(), settingsOnly);
}

}  // namespace host
