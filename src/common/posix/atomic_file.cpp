#include "common/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/shown_text.h"

namespace fwx {
namespace {

// The temporary file being written, for the signal handler to remove; empty when none.
char pendingTemporary[4096];
volatile sig_atomic_t temporaryPending = 0;

void removePendingAndDie(int signal) {
    if (temporaryPending != 0) {
        ::unlink(pendingTemporary);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// While it lives, the signals that end a tool from outside remove the temporary file first.
class TemporaryGuard {
  public:
    TemporaryGuard() {
        struct sigaction action {};
        action.sa_handler = removePendingAndDie;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < kSignals; ++i) {
            sigaction(kCaught[i], &action, &previous_[i]);
        }
    }
    ~TemporaryGuard() {
        temporaryPending = 0;
        for (size_t i = 0; i < kSignals; ++i) {
            sigaction(kCaught[i], &previous_[i], nullptr);
        }
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;

    // The temporary file is gone (renamed or removed): a signal has nothing to remove.
    void gone() { temporaryPending = 0; }

    // Creates the temporary file from `pattern` (mkstemp's), with the signals held off until
    // the handler knows its name. Returns the descriptor, or -1 with errno.
    int create(std::string& pattern) {
        if (pattern.size() >= sizeof pendingTemporary) {
            errno = ENAMETOOLONG;
            return -1;
        }
        sigset_t caught;
        sigset_t before;
        sigemptyset(&caught);
        for (const int signal : kCaught) {
            sigaddset(&caught, signal);
        }
        sigprocmask(SIG_BLOCK, &caught, &before);
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        const int error = errno;
        if (fd >= 0) {
            std::memcpy(pendingTemporary, pattern.c_str(), pattern.size() + 1);
            temporaryPending = 1;
        }
        sigprocmask(SIG_SETMASK, &before, nullptr);
        errno = error;
        return fd;
    }

  private:
    static constexpr size_t kSignals = 3;
    static constexpr int kCaught[kSignals] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[kSignals] {};
};

Failure failure(const std::string& path, const std::string& why, int error = 0) {
    return Failure{shown(path) + ": " + why, 1, error};
}

Failure systemFailure(const std::string& path, int error) {
    return failure(path, std::strerror(error), error);
}

// The folder `path` is in, and the temporary name's pattern there.
std::string temporaryPattern(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".XXXXXX";
}

bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

Status checkOutputFile(const std::string& path) {
    if (path.empty()) {
        return failure(path, "no file named");
    }
    if (path.back() == '/') {
        return failure(path, "names a folder, not a file");
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return systemFailure(path, errno);
    }
    if (S_ISREG(info.st_mode)) {
        return {};
    }
    const char* what = S_ISDIR(info.st_mode)    ? "a folder"
                       : S_ISLNK(info.st_mode)  ? "a symbolic link"
                       : S_ISCHR(info.st_mode)  ? "a character device"
                       : S_ISBLK(info.st_mode)  ? "a block device"
                       : S_ISFIFO(info.st_mode) ? "a FIFO"
                                                : "a socket";
    return failure(path, std::string("is ") + what + ", not a regular file");
}

Status writeAtomically(const std::string& path, const void* data, size_t size, mode_t mode) {
    if (Status usable = checkOutputFile(path); !usable) {
        return usable;
    }
    std::string temporary = temporaryPattern(path);
    TemporaryGuard guard;
    const int fd = guard.create(temporary);
    if (fd < 0) {
        const int error = errno;
        return failure(path, std::string("cannot create a file beside it: ") + std::strerror(error),
                       error);
    }
    const bool written = writeAll(fd, static_cast<const char*>(data), size) &&
                         ::fchmod(fd, mode != 0 ? mode : newFileMode()) == 0 && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int error = !written ? writeError : errno;
        ::unlink(temporary.c_str());
        guard.gone();
        return systemFailure(path, error);
    }
    const bool renamed = ::rename(temporary.c_str(), path.c_str()) == 0;
    const int error = errno;
    if (!renamed) {
        ::unlink(temporary.c_str());
    }
    guard.gone();
    if (!renamed) {
        return systemFailure(path, error);
    }
    return {};
}

void prepareFileWriting() {
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace fwx
