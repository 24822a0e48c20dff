// What the host attachments need of the operating system they run on, in one interface: the
// POSIX host implements it today, and another host sits beside it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "machines/host/failure.h"
#include "machines/host/host_clock.h"
#include "machines/host/serial_device.h"
#include "machines/pc/machine.h"

namespace host {

// A C stream with one owner, closed when it goes.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

class HostSystem {
  public:
    virtual ~HostSystem() = default;
    // The host clock `machine` runs on in real time (and polls its attachments with in
    // virtual time), given to it the first time it is asked for.
    virtual HostClock& clockOf(pc::Machine& machine) = 0;
    // Opens and locks the serial device `path` for the run, raw 8N1 at `bitRate`. The failure
    // is one line naming the device and why (in use by which process, missing, not a tty, the
    // terminal fwx runs on, permission denied).
    virtual Result<std::unique_ptr<SerialDevice>> openSerial(const std::string& path,
                                                             int32_t bitRate) = 0;
    // Opens `path` for writing, created or emptied, without waiting: a FIFO without a reader
    // or a device that would block is refused at once. The failure is the system's reason.
    virtual Result<OwnedFile> createOutputFile(const std::string& path) = 0;
};

}  // namespace host
