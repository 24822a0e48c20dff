/*
 * Puts the bytes in a ".part" file beside the target, which is renamed over it once the write, the
 * close and any chmod have succeeded.
 */
#include "atomic_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

fwx::Status writeAtomically(const std::string& path, const void* data, size_t size, mode_t mode) {
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return fwx::Failure{temporary + ": " + std::strerror(errno), 1, errno};
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || (mode != 0 && chmod(temporary.c_str(), mode) != 0) ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Kept before std::remove, which may change errno.
        const int error = errno;
        std::remove(temporary.c_str());
        return fwx::Failure{path + ": " + std::strerror(error), 1, error};
    }
    return {};
}
