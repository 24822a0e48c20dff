/*
 * Supplies the POSIX versions of the clock, serial devices and output files that the host code
 * asks for through HostSystem. Failures come back as results for the caller to report, and what is
 * opened is handed over with its ownership.
 */
#include "machines/host/posix/posix_system.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "machines/host/posix/real_time.h"
#include "machines/host/posix/tty_device.h"
#include "machines/host/posix/tty_serial.h"
#include "machines/host/posix/unique_fd.h"

namespace host {

HostClock& PosixSystem::clockOf(pc::Machine& machine) {
    return HostRealTime::of(machine);
}

Result<std::unique_ptr<SerialDevice>> PosixSystem::openSerial(const std::string& path,
                                                              int32_t bitRate) {
    Result<std::unique_ptr<TtyDevice>> device = TtyDevice::open(path, bitRate, calls_);
    if (!device) {
        return device.failure();
    }
    return std::unique_ptr<SerialDevice>(std::make_unique<TtySerial>(device.take()));
}

Result<OwnedFile> PosixSystem::createOutputFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting, for instance on a FIFO without a reader, which fails
    // at once. O_NOCTTY keeps a tty given as the path from becoming the controlling terminal.
    UniqueFd fd(::open(path.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd) {
        const int error = errno;
        return Failure{std::strerror(error), kExitBadHostSetting, error};
    }
    std::FILE* file = fdopen(fd.get(), "w");
    if (file == nullptr) {
        // Saved before strerror and the closing of the descriptor, either of which may change
        // errno.
        const int error = errno;
        return Failure{std::strerror(error), kExitBadHostSetting, error};
    }
    // Until fdopen succeeds the descriptor belongs to fd, which closes it on an early return;
    // keeping it longer would close it twice.
    fd.release();  // the stream has it now
    return OwnedFile(file);
}

}  // namespace host
