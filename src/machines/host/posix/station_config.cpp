#include "machines/host/posix/station_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machines/host/posix/unique_fd.h"

namespace host {
namespace {

// A station file maps a handful of ports; anything much larger is not one.
constexpr size_t kMaxFileBytes = size_t{64} * 1024;
constexpr const char* kFileName = "/fwx/ports.conf";

// Whether `path` is there to be read, or cannot be looked up (a loop of links, a folder
// without search permission): reading it then says why, rather than the file being passed
// over in silence. Only a file that is not there at all is no file.
bool present(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// The first byte of `line` below a space other than a tab, or the DEL byte; npos when none.
size_t controlByteIn(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            return i;
        }
    }
    return std::string::npos;
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::vector<std::string> stationFilePaths() {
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
        if (!dir.empty() && dir[0] == '/' && present(dir + kFileName)) {
            paths.push_back(dir + kFileName);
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
    if (!home.empty() && present(home + kFileName)) {
        paths.push_back(home + kFileName);
    }
    return paths;
}

Status readStationFile(const std::string& path, std::vector<PortSetting>& settings) {
    // Opened without blocking, so that a FIFO in its place cannot hold the run.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT) {
            return {};
        }
        return badSetting(path + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return badSetting(path + ": not a regular file");
    }
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd.get(), buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return badSetting(path + ": " + std::strerror(errno));
        }
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > kMaxFileBytes) {
            return badSetting(path + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
        }
    }

    std::vector<PortSetting> read;
    std::vector<size_t> lineOf;
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        const std::string where = path + ":" + std::to_string(lineNumber);
        if (const size_t at = controlByteIn(line); at != std::string::npos) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(line[at]));
            return badSetting(where + ": a control byte (" + code + ") in the line");
        }
        Result<PortSetting> parsed = parsePortSetting(line);
        if (!parsed) {
            return badSetting(where + ": " + parsed.failure().message);
        }
        PortSetting setting = parsed.take();
        for (size_t i = 0; i < read.size(); ++i) {
            if (read[i].base == setting.base) {
                return badSetting(where + ": " + portName(setting.base) +
                                  " is already set on line " + std::to_string(lineOf[i]));
            }
        }
        setting.source = where;
        read.push_back(setting);
        lineOf.push_back(lineNumber);
    }
    settings.insert(settings.end(), read.begin(), read.end());
    return {};
}

}  // namespace host
