// A serial device whose system calls fail as real drivers fail them: the POSIX host's
// system-call table (machines/host/posix/system_calls.h) over the system's own, failing the
// calls on the devices it opened as a list of faults says (support/fault_book.h).
//
// The steps: open, lock (flock), termios-get, termios-set, read, write, queue (TIOCOUTQ),
// drain (tcflush), lines (the modem-control and status lines), serial (the serial driver's
// settings, low latency), poll. The errors: EIO, ENXIO, ENODEV, EAGAIN, EINTR, EINVAL, ENOTTY,
// EPERM, EACCES, EBUSY; EIO, ENXIO and ENODEV for good take the device away, as a USB adapter
// pulled out: a wait then finds it readable, writable and hung up at once. While read or write
// fails with EAGAIN, a wait does not find it readable or writable, as a driver whose queue
// stays empty or full.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "common/result.h"
#include "machines/host/posix/system_calls.h"
#include "support/fault_book.h"

namespace fwxtest {

// The faults of `text` in the steps and errors above.
fwx::Result<std::vector<Fault>> parseDeviceFaults(const std::string& text);

class FaultCalls final : public host::SystemCalls {
  public:
    explicit FaultCalls(std::vector<Fault> faults,
                        host::SystemCalls& real = host::realSystemCalls());

    int open(const char* path, int flags) override;
    ssize_t read(int fd, void* buffer, size_t size) override;
    ssize_t write(int fd, const void* bytes, size_t count) override;
    int tcgetattr(int fd, termios* mode) override;
    int tcsetattr(int fd, int when, const termios* mode) override;
    int tcflush(int fd, int queue) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    int flock(int fd, int operation) override;
    int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) override;

  private:
    // Whether the call of `step` on `fd` (-1: not on a device, an open or a wait) fails now;
    // sets errno when it does.
    bool fails(const char* step, int fd);
    bool isDevice(int fd) const { return devices_.count(fd) != 0; }

    FaultBook book_;
    host::SystemCalls& real_;
    std::set<int> devices_;
};

}  // namespace fwxtest
