#include "common/posix/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/atomic_file.h"
#include "common/shown_text.h"

namespace fwx {

namespace {

// A reader that takes nothing for this long has stopped reading.
constexpr int kStalledMillis = 10'000;

Failure failure(const std::string& path, const std::string& why, int error = 0) {
    return Failure{shown(path) + ": " + why, 1, error};
}

// The folder `path` is in, as a path to look at.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Result<OutputFile> OutputFile::open(const std::string& path) {
    struct stat info {};
    if (!path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        // Without waiting: with nobody reading, the open fails with ENXIO rather than block.
        UniqueFd fifo(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fifo) {
            const int error = errno;
            return failure(path, error == ENXIO ? "a FIFO nobody reads" : std::strerror(error),
                           error);
        }
        return OutputFile(path, std::move(fifo));
    }
    if (Status usable = checkOutputFile(path); !usable) {
        return usable.failure();
    }
    const std::string folder = folderOf(path);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        const int error = errno;
        return failure(path, std::strerror(error), error);
    }
    return OutputFile(path, UniqueFd());
}

Status OutputFile::write(const std::string& bytes) {
    if (!fifo_) {
        return writeAtomically(path_, bytes.data(), bytes.size());
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fifo_.get(), bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0 && errno == EAGAIN) {
            pollfd wait{fifo_.get(), POLLOUT, 0};
            int ready = 0;
            do {
                ready = ::poll(&wait, 1, kStalledMillis);
            } while (ready < 0 && errno == EINTR);
            if (ready == 0) {
                return failure(
                    path_, "the reader took nothing for " + std::to_string(kStalledMillis / 1000) +
                               " s; " + std::to_string(bytes.size() - done) + " bytes not written");
            }
            continue;
        }
        const int error = put < 0 ? errno : EIO;
        return failure(path_, std::strerror(error), error);
    }
    return {};
}

}  // namespace fwx
