/*
 * Finds serial devices by reading /dev and sysfs below a given root, without opening a device.
 * Names from /dev are sorted into families, ttyS ports are checked for a real UART, and USB ones
 * get their identity from sysfs. The links in /dev/serial/by-id are then followed to attach stable
 * names to the devices already found. Paths are kept as seen from inside the root, and the root is
 * put in front only when the file system is asked.
 */
#include "machines/host/posix/port_list.h"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "machines/host/port_listing.h"
#include "machines/host/shown_text.h"

namespace host {
namespace {

// `path` is expected to begin with a slash, so one trailing slash of the root is dropped:
// "/tmp/r/" and "/dev" give "/tmp/r/dev".
std::string joined(const std::string& root, const std::string& path) {
    if (root.empty() || root == "/") {
        return path;
    }
    return (root.back() == '/' ? root.substr(0, root.size() - 1) : root) + path;
}

// `path` with "." and ".." segments and doubled slashes taken out; absolute in, absolute out.
std::string normalised(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            // A ".." at the top has nothing to remove and is dropped, so a link cannot climb above
            // the root.
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts) {
        out += "/" + part;
    }
    return out.empty() ? "/" : out;
}

// A directory that cannot be opened gives an empty list, so a machine without /dev/serial/by-id
// simply has no stable names.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // ttyS2 before ttyS10: shorter names of one family first.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

// At least one digit must follow and nothing else may: for the prefix "ttyS", "ttyS0" passes while
// "ttyS" and "ttySAC0" do not.
bool hasDigitsAfter(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.rfind(prefix, 0) != 0) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::string accessOf(const std::string& file) {
    if (::access(file.c_str(), R_OK | W_OK) == 0) {
        return "read/write";
    }
    struct stat info {};
    // The group is named because membership of it is the usual way to gain access; without a group
    // entry the plain text is given.
    if (::stat(file.c_str(), &info) == 0) {
        if (const group* owner = ::getgrgid(info.st_gid)) {
            return std::string("no access (group ") + owner->gr_name + ")";
        }
    }
    return "no access";
}

}  // namespace

std::string permissionHint(const std::string& file) {
    struct stat info {};
    // Group 0 is root's own, and joining it is not advice to give a user, so there is no hint.
    if (::stat(file.c_str(), &info) != 0 || info.st_gid == 0) {
        return {};
    }
    const group* owner = ::getgrgid(info.st_gid);
    if (owner == nullptr) {
        return {};
    }
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    for (int i = 0; i < count; ++i) {
        if (groups[i] == info.st_gid) {
            return {};  // in the group already: a fresh login, or another cause
        }
    }
    return std::string(" (the device belongs to group ") + owner->gr_name +
           "; join it with: sudo usermod -aG " + owner->gr_name + " $USER, then log in again)";
}

std::string deviceRoot() {
    const char* root = std::getenv("FWX_SYSROOT");
    return root != nullptr && *root != '\0' ? root : "/";
}

std::string resolveBelow(const std::string& root, const std::string& path) {
    std::string current = path[0] == '/' ? normalised(path) : path;
    // The hop limit ends a loop of links; the path reached by then is returned. A relative path
    // never enters the loop and comes back unchanged.
    for (int hop = 0; hop < 8 && !current.empty() && current[0] == '/'; ++hop) {
        char target[4096];
        // readlink adds no terminating null, so the string is built from the returned length. It
        // fails on a path that is no link, and that ends the walk.
        const ssize_t length = ::readlink(joined(root, current).c_str(), target, sizeof target - 1);
        if (length <= 0) {
            break;
        }
        const std::string link(target, static_cast<size_t>(length));
        // A relative target starts from the link's own directory: "../../ttyUSB0" in
        // /dev/serial/by-id becomes /dev/ttyUSB0. An absolute target is taken as inside the root,
        // since the next hop puts the root in front again.
        current =
            normalised(link[0] == '/' ? link : current.substr(0, current.rfind('/') + 1) + link);
    }
    return current;
}

int uartBehind(const std::string& root, const std::string& name) {
    // The serial core reports the UART type it found; 0 is "no UART at this address".
    std::ifstream type(joined(root, "/sys/class/tty/" + name + "/type"));
    int value = -1;
    // A missing or unreadable type file means unknown, kept apart from the 0 that the driver
    // reports itself.
    if (!(type >> value)) {
        return -1;
    }
    return value != 0 ? 1 : 0;
}

namespace {

std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The USB identity and the driver of the tty `name`, from sysfs: the driver is the tty's
// device's (a USB serial port's) or its interface's (a USB modem's); the vendor, product and
// serial number are the files of the first directory above that holds them.
void describeUsb(const std::string& root, const std::string& name, FoundSerialDevice& device) {
    namespace fs = std::filesystem;
    std::error_code error;
    // /sys/class/tty holds links into the device tree, so the real path is needed before its
    // parent directories mean anything.
    const fs::path start = fs::canonical(joined(root, "/sys/class/tty/" + name + "/device"), error);
    if (error) {
        return;
    }
    // Climbs towards the root of the tree. The nearest driver link wins, because directories
    // further up have drivers of their own, such as the one for the whole USB device.
    for (fs::path at = start; !at.empty() && at != at.root_path(); at = at.parent_path()) {
        if (device.driver.empty() && fs::is_symlink(at / "driver", error)) {
            device.driver = fs::read_symlink(at / "driver", error).filename().string();
        }
        // The walk stops at the first directory with an idVendor, as those above it belong to the
        // hubs and the controller. A device without a serial file gets an empty serial number.
        if (fs::exists(at / "idVendor", error)) {
            device.usbId = firstLine(at / "idVendor") + ":" + firstLine(at / "idProduct");
            device.serialNumber = firstLine(at / "serial");
            return;
        }
    }
}

}  // namespace

std::vector<FoundSerialDevice> findSerialDevices(const std::string& root) {
    struct Family {
        const char* prefix;
        const char* kind;
    };
    constexpr Family kFamilies[] = {
        {"ttyS", "UART"}, {"ttyUSB", "USB serial"}, {"ttyACM", "USB modem"}};
    std::vector<FoundSerialDevice> devices;
    const std::vector<std::string> dev = entries(joined(root, "/dev"));
    for (const Family& family : kFamilies) {
        for (const std::string& name : dev) {
            if (!hasDigitsAfter(name, family.prefix)) {
                continue;
            }
            // Wrapped in std::string so that text is compared, not pointers. An unknown answer
            // (-1) leaves the port out just as 0 does.
            if (family.prefix == std::string("ttyS") && uartBehind(root, name) != 1) {
                continue;
            }
            const std::string path = "/dev/" + name;
            devices.push_back({path, family.kind, {}, accessOf(joined(root, path)), {}, {}, {}});
            if (family.prefix != std::string("ttyS")) {
                describeUsb(root, name, devices.back());
            }
        }
    }
    const std::string byId = "/dev/serial/by-id";
    for (const std::string& name : entries(joined(root, byId))) {
        const std::string link = byId + "/" + name;
        const std::string target = resolveBelow(root, link);
        // Runs after the device list is complete, since a stable name is attached by comparing its
        // final target with each path. A link to a device that was not listed is dropped.
        for (FoundSerialDevice& device : devices) {
            if (device.path == target) {
                device.byId.push_back(link);
            }
        }
    }
    return devices;
}

// Looks the device up by number, so the name it was opened under does not matter.
bool isTerminalDevice(const std::string& root, dev_t device) {
    const std::string node = joined(root, "/sys/dev/char/" + std::to_string(major(device)) + ":" +
                                              std::to_string(minor(device)) + "/subsystem");
    char target[PATH_MAX];
    const ssize_t length = ::readlink(node.c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return true;
    }
    const std::string klass(target, static_cast<size_t>(length));
    const size_t slash = klass.rfind('/');
    // The class is the last part of the link target: one ending in "/class/mem" gives "mem", hence
    // false. A target without a slash is compared whole.
    return klass.substr(slash == std::string::npos ? 0 : slash + 1) == "tty";
}

std::string describeSerialDevices(const std::string& root, const std::vector<PortSetting>& ports) {
    return portListing(findSerialDevices(root), ports,
                       [&root](const std::string& path) { return resolveBelow(root, path); });
}

}  // namespace host
