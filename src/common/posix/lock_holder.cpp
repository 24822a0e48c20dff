#include "common/posix/lock_holder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace fwx {

namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

pid_t findFlockHolder(const std::string& locksText, unsigned deviceMajor, unsigned deviceMinor,
                      unsigned long inode) {
    std::istringstream lines(locksText);
    std::string line;
    while (std::getline(lines, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:19:3 0 EOF"
        std::istringstream fields(line);
        std::string ordinal, kind, mode, access, file;
        long pid = 0;
        if (!(fields >> ordinal >> kind)) {
            continue;
        }
        if (kind != "FLOCK") {
            continue;  // a waiter's "->" line, or a POSIX or lease lock
        }
        if (!(fields >> mode >> access >> pid >> file)) {
            continue;
        }
        unsigned major = 0, minor = 0;
        unsigned long ino = 0;
        char colon1 = 0, colon2 = 0;
        std::istringstream id(file);
        if (!(id >> std::hex >> major >> colon1 >> minor >> colon2 >> std::dec >> ino) ||
            colon1 != ':' || colon2 != ':') {
            continue;
        }
        if (major == deviceMajor && minor == deviceMinor && ino == inode && pid > 0) {
            return static_cast<pid_t>(pid);
        }
    }
    return 0;
}

namespace {

std::string describeHolder(const struct stat& info) {
    const pid_t pid = findFlockHolder(readWhole("/proc/locks"), major(info.st_dev),
                                      minor(info.st_dev), info.st_ino);
    if (pid == 0) {
        return {};
    }
    std::string name = readWhole("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) {
        name.pop_back();
    }
    std::string text = "process " + std::to_string(pid);
    if (!name.empty()) {
        text += " (" + name + ")";
    }
    return text;
}

}  // namespace

std::string describeLockHolder(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 ? describeHolder(info) : std::string();
}

std::string describeLockHolderOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? describeHolder(info) : std::string();
}

}  // namespace fwx
