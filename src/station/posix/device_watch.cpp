#include "station/posix/device_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace station {
namespace {

constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                              IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

fwx::Status DeviceWatch::watch(const std::vector<std::string>& devices) {
    fd_ = fwx::UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd_) {
        return fwx::Failure{std::string("inotify: ") + std::strerror(errno)};
    }
    devices_ = devices;
    arm();
    return {};
}

// Watches are only ever added: a folder watched twice keeps its one watch, and a watch taken
// away would bring an event of its own.
void DeviceWatch::arm() {
    std::vector<std::string> folders;
    for (const std::string& device : devices_) {
        folders.push_back(folderOf(device));
        char resolved[PATH_MAX];
        if (::realpath(device.c_str(), resolved) != nullptr) {
            folders.push_back(folderOf(resolved));
        }
    }
    for (std::string folder : folders) {
        while (!isFolder(folder) && folder != "/" && folder != ".") {
            folder = folderOf(folder);
        }
        ::inotify_add_watch(fd_.get(), folder.c_str(), kChanges);
    }
}

bool DeviceWatch::drain() {
    if (!fd_) {
        return false;
    }
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    while (true) {
        const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        // The end of a watch whose folder went is no news of a device by itself.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            changed = changed || (event->mask & ~uint32_t{IN_IGNORED}) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (changed) {
        arm();
    }
    return changed;
}

}  // namespace station
