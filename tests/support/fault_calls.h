// A serial device whose system calls fail as real drivers fail them: the host's system-call
// table (machines/host/posix/system_calls.h) over the system's own, failing the calls of the
// devices it opened as a list of faults says.
//
// A fault is "STEP:ERROR", optionally "@N" (after N calls of that step went through) and "xK"
// (K calls fail, then the step works again); without xK every later call of the step fails.
// Several are joined with commas: "write:EIO@200", "read:EINTRx5", "lines:EIO,queue:ENOTTY".
// The steps: open, lock (flock), termios-get, termios-set, read, write, queue (TIOCOUTQ),
// drain (tcflush), lines (the modem-control and status lines), serial (the serial driver's
// settings, low latency), poll. The errors: EIO, ENXIO, ENODEV, EAGAIN, EINTR, EINVAL,
// ENOTTY, EPERM, EACCES, EBUSY.
//
// Failing for good with EIO, ENXIO or ENODEV, a call takes the device away, as a USB adapter
// pulled out: from then every call on it fails with that error and a wait finds it readable,
// writable and hung up at once. While read or write fails with EAGAIN, a wait does not find it
// readable or writable, as a driver whose queue stays empty or full.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/result.h"
#include "machines/host/posix/system_calls.h"

namespace fwxtest {

struct Fault {
    std::string step;
    int error = 0;
    uint32_t after = 0;           // calls of the step that go through first
    uint32_t times = UINT32_MAX;  // calls that fail then; UINT32_MAX: every later one
};

// The faults of `text`; the failure names what is wrong.
fwx::Result<std::vector<Fault>> parseFaults(const std::string& text);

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
    struct Armed {
        Fault fault;
        uint32_t calls = 0;   // of the step so far
        uint32_t failed = 0;  // of them failed
    };
    // Whether the call of `step` on `fd` (-1: an open) fails now; sets errno when it does.
    bool fails(const char* step, int fd);
    // Whether `step` fails with EAGAIN for the next call, without counting it.
    bool stalled(const char* step) const;
    bool isDevice(int fd) const { return devices_.count(fd) != 0; }

    std::vector<Armed> faults_;
    host::SystemCalls& real_;
    std::set<int> devices_;
    int goneError_ = 0;  // the error a device taken away gives; 0 while it is there
};

}  // namespace fwxtest
