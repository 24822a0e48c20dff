/*
 * Supplies the browser host's clock, serial port and output files by handing each request to the
 * class or C library call that does the work. It also gives the port names for the help text and
 * reads the process environment into a list of variables.
 */
#include "machines/host/web/web_system.h"

#include <cerrno>
#include <cstring>

#include "machines/host/host_options.h"
#include "machines/host/web/web_real_time.h"
#include "machines/host/web/web_serial.h"

extern char** environ;

namespace host {

HostClock& WebSystem::clockOf(pc::Machine& machine) {
    return WebRealTime::of(machine);
}

Result<std::unique_ptr<SerialDevice>> WebSystem::openSerial(const std::string& path,
                                                            int32_t bitRate) {
    return WebSerialPort::open(path, bitRate);
}

Result<OwnedFile> WebSystem::createOutputFile(const std::string& path) {
    // The module's files are memory: nothing there makes an open wait.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        // Copied at once, since later library calls may change errno.
        const int error = errno;
        return Failure{std::strerror(error), kExitBadHostSetting, error};
    }
    return OwnedFile(file);
}

namespace {

std::string webComDevice(uint8_t com) {
    // COM numbers start at 1 and tty numbers at 0, so COM1 becomes /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(com - 1);
}

}  // namespace

const HostNaming& webNaming() {
    static const HostNaming naming{webComDevice, "a tty",
                                   "/etc/xdg/fwx/ports.conf and ~/.config/fwx/ports.conf"};
    return naming;
}

std::string hostUsage() {
    return hostUsage(webNaming());
}

Variables webEnvironment() {
    Variables variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // The first equals sign splits the entry, so A=b=c gives the name A and the value b=c. An
        // entry without one is skipped.
        const char* equals = std::strchr(*entry, '=');
        if (equals == nullptr) {
            continue;
        }
        std::string name(*entry, static_cast<size_t>(equals - *entry));
        variables.push_back(Variable{name, equals + 1, name});
    }
    return variables;
}

}  // namespace host
