/*
 * Connects the host interface to its Windows implementations: the clock comes from
 * WindowsRealTime, serial ports from ComPort, and output files from the C library's fopen.
 */
#include "machines/host/windows/windows_system.h"

#include <cerrno>
#include <cstring>

#include "machines/host/windows/com_port.h"
#include "machines/host/windows/windows_real_time.h"

namespace host {

HostClock& WindowsSystem::clockOf(pc::Machine& machine) {
    return WindowsRealTime::of(machine);
}

Result<std::unique_ptr<SerialDevice>> WindowsSystem::openSerial(const std::string& path,
                                                                int32_t bitRate) {
    return ComPort::open(path, bitRate);
}

Result<OwnedFile> WindowsSystem::createOutputFile(const std::string& path) {
    // Binary: the file keeps the bytes as written, without a CR before each LF.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        // errno is copied before strerror runs, since that call may itself change it and the
        // Failure carries both text and number.
        const int error = errno;
        return Failure{std::strerror(error), kExitBadHostSetting, error};
    }
    return OwnedFile(file);
}

}  // namespace host
