#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/shown_text.h"

namespace {

#ifdef _WIN32
// Windows has neither controlling terminals nor FIFOs, and its files are opened binary.
constexpr int kReadFlags = O_RDONLY | O_BINARY;
#else
// Without waiting: a FIFO with no writer must not hold the tool before it is refused.
constexpr int kReadFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
#endif

// Closes a descriptor when it goes.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

const char* kindOf(mode_t mode) {
    return S_ISDIR(mode)    ? "a folder"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISFIFO(mode) ? "a FIFO"
                            : "a socket";
}

}  // namespace

std::string withSeparators(size_t value) {
    std::string digits = std::to_string(value);
    for (size_t i = digits.size(); i > 3; i -= 3) {
        digits.insert(i - 3, ",");
    }
    return digits;
}

fwx::Result<std::string> readInputFile(const std::string& path, size_t maxBytes,
                                       const std::string& tooLarge) {
    const std::string name = fwx::shown(path);
    const auto refused = [&](const std::string& why, int error = 0) {
        return fwx::Failure{name + ": " + why, 1, error};
    };
    const Descriptor file{::open(path.c_str(), kReadFlags)};
    if (file.fd < 0) {
        const int error = errno;
        return refused(std::string("cannot open: ") + std::strerror(error), error);
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        const int error = errno;
        return refused(std::strerror(error), error);
    }
    if (!S_ISREG(info.st_mode)) {
        return refused(std::string("is ") + kindOf(info.st_mode) + ", not a regular file");
    }
    const auto larger = [&] {
        return refused("larger than " + withSeparators(maxBytes) + " bytes, " + tooLarge);
    };
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        return larger();
    }
    std::string bytes;
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            // A file that grows while it is read is read to its end, within the bound.
            if (bytes.size() > maxBytes) {
                return larger();
            }
            bytes.resize(bytes.size() + 4096);
        }
        const auto got =
            ::read(file.fd, bytes.data() + have,
                   static_cast<unsigned>(std::min<size_t>(bytes.size() - have, 1U << 30)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            return refused(std::string("cannot read: ") + std::strerror(error), error);
        }
        if (got == 0) {
            break;
        }
        have += static_cast<size_t>(got);
    }
    if (have > maxBytes) {
        return larger();
    }
    bytes.resize(have);
    return bytes;
}
