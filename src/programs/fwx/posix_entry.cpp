// fwx on a POSIX host: ttys, the terminal, the XDG station files.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/posix/lock_holder.h"
#include "host_entry.h"
#include "machines/host/posix/host_ports.h"
#include "machines/host/posix/port_list.h"
#include "machines/host/posix/posix_system.h"
#include "machines/host/posix/real_time.h"
#include "machines/host/posix/standard_streams.h"
#include "machines/host/posix/terminal_console.h"

namespace entry {

void prepareProcess() {
    host::reserveStandardStreams();
    host::ignoreWriteSignals();
}

host::Result<host::PortSetup> setUpPorts(const host::HostOptions& options, bool settingsOnly) {
    return host::setUpHostPorts(options, settingsOnly);
}

std::string listPorts(const std::vector<host::PortSetting>& ports) {
    return host::describeSerialDevices(host::deviceRoot(), ports);
}

std::vector<host::FoundSerialDevice> serialDevices() {
    return host::findSerialDevices(host::deviceRoot());
}

std::string deviceProblem(const std::string& value) {
    const std::string root = host::deviceRoot();
    const std::string file = root == "/" ? value : root + value;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return errno == ENOENT ? "does not exist" : std::strerror(errno);
    }
    // What sysfs says of a ttyS port is the surest: a port the kernel found no UART for.
    const std::string device = host::resolveBelow(root, value);
    if (device.rfind("/dev/ttyS", 0) == 0 && host::uartBehind(root, device.substr(5)) == 0) {
        return "has no UART behind it";
    }
    if (!S_ISCHR(info.st_mode) || !host::isTerminalDevice(root, info.st_rdev)) {
        return "is not a terminal device";
    }
    if (::access(file.c_str(), R_OK | W_OK) != 0) {
        const int cause = errno;
        return std::string("cannot be opened: ") + std::strerror(cause) +
               (cause == EACCES ? host::permissionHint(file) : std::string());
    }
    // Who holds it, without opening it: an open could change its modem-control lines.
    if (const std::string holder = fwx::describeLockHolderOf(file); !holder.empty()) {
        return "is in use by " + holder;
    }
    return "";
}

std::unique_ptr<pc::ConsoleBackend> makeConsole(host::Diagnostics& diagnostics) {
    return std::make_unique<host::TerminalConsole>(diagnostics);
}

std::unique_ptr<pc::RealTimeSource> makeClock() {
    return std::make_unique<host::HostRealTime>();
}

std::unique_ptr<host::HostSystem> makeSystem() {
    return std::make_unique<host::PosixSystem>();
}

}  // namespace entry
