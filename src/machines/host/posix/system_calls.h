// The system calls the POSIX host makes on a serial device and in its real-time wait, as one
// table: what a driver can fail is failed here and nowhere else.
//
// Every executable makes the system's own calls. A test build of fwx links a table of its own
// in their place (systemCalls() is the only definition in its file, so that an executable
// that defines it keeps the library's from being linked), whose device fails the calls real
// drivers fail, with the errors they give; the wait then sees the device as such a driver
// shows it (a device gone is readable, writable and hung up at once; a full one is not
// writable).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

namespace host {

class SystemCalls {
  public:
    virtual ~SystemCalls() = default;
    virtual int open(const char* path, int flags) = 0;
    virtual ssize_t read(int fd, void* buffer, size_t size) = 0;
    virtual ssize_t write(int fd, const void* bytes, size_t count) = 0;
    virtual int tcgetattr(int fd, termios* mode) = 0;
    virtual int tcsetattr(int fd, int when, const termios* mode) = 0;
    virtual int tcflush(int fd, int queue) = 0;
    // An ioctl whose argument is a pointer (TIOCOUTQ, TIOCMGET, TIOCMSET, TIOCGSERIAL, ...).
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual int flock(int fd, int operation) = 0;
    virtual int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) = 0;
};

// The system's own calls.
SystemCalls& realSystemCalls();

// The calls the host makes: the system's own, unless the executable links another table.
SystemCalls& systemCalls();

}  // namespace host
