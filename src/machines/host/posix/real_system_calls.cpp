/*
 * Forwards each call of the SystemCalls table to the global function of the same name, so results
 * and errno reach the caller unchanged and an interrupted call is not retried here. Callers share
 * one stateless object and see only the interface.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "machines/host/posix/system_calls.h"

namespace host {

namespace {

class RealSystemCalls final : public SystemCalls {
  public:
    // The leading :: matters: without it the member would call itself without end. No mode is
    // passed on, so flags must not ask for O_CREAT.
    int open(const char* path, int flags) override { return ::open(path, flags); }
    ssize_t read(int fd, void* buffer, size_t size) override { return ::read(fd, buffer, size); }
    ssize_t write(int fd, const void* bytes, size_t count) override {
        return ::write(fd, bytes, count);
    }
    int tcgetattr(int fd, termios* mode) override { return ::tcgetattr(fd, mode); }
    int tcsetattr(int fd, int when, const termios* mode) override {
        return ::tcsetattr(fd, when, mode);
    }
    int tcflush(int fd, int queue) override { return ::tcflush(fd, queue); }
    int ioctl(int fd, unsigned long request, void* argument) override {
        return ::ioctl(fd, request, argument);
    }
    int flock(int fd, int operation) override { return ::flock(fd, operation); }
    int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) override {
        return ::ppoll(fds, count, timeout, mask);
    }
};

}  // namespace

SystemCalls& realSystemCalls() {
    static RealSystemCalls calls;
    return calls;
}

}  // namespace host
