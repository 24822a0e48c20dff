#include "common/posix/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/unique_fd.h"

namespace fwx {
namespace {

// Whether `path` is there to be read, or cannot be looked up (a loop of links, a folder
// without search permission): reading it then says why, rather than the file being passed
// over in silence. Only a file that is not there at all is no file.
bool present(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::vector<std::string> configFilePaths(const std::string& name) {
    const std::string file = "/" + name;
    std::vector<std::string> paths;
    // XDG_CONFIG_DIRS is in order of preference: the first file found is the system's.
    std::string dirs = variable("XDG_CONFIG_DIRS");
    if (dirs.empty()) {
        dirs = "/etc/xdg";
    }
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t colon = dirs.find(':', start);
        const std::string dir = dirs.substr(start, colon - start);
        // Relative entries are invalid in XDG paths and ignored.
        if (!dir.empty() && dir[0] == '/' && present(dir + file)) {
            paths.push_back(dir + file);
            break;
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    std::string home = variable("XDG_CONFIG_HOME");
    if (home.empty() || home[0] != '/') {
        const std::string userHome = variable("HOME");
        home = userHome.empty() ? "" : userHome + "/.config";
    }
    if (!home.empty() && present(home + file)) {
        paths.push_back(home + file);
    }
    return paths;
}

Result<std::string> readSettingsFile(const std::string& path, size_t maxBytes) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT) {
            return std::string();
        }
        return Failure{path + ": " + std::strerror(errno)};
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return Failure{path + ": not a regular file"};
    }
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd.get(), buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failure{path + ": " + std::strerror(errno)};
        }
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > maxBytes) {
            return Failure{path + ": larger than " + std::to_string(maxBytes) + " bytes"};
        }
    }
    return text;
}

}  // namespace fwx
