#include "station/posix/device_checks.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/posix/lock_holder.h"

namespace station {
namespace {

namespace fs = std::filesystem;

// The class sysfs files the character device `rdev` under ("tty", "mem"), empty when sysfs
// does not list it (a pty).
std::string classOf(dev_t rdev) {
    char link[PATH_MAX];
    const std::string path = "/sys/dev/char/" + std::to_string(major(rdev)) + ":" +
                             std::to_string(minor(rdev)) + "/subsystem";
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link - 1);
    if (length <= 0) {
        return "";
    }
    const std::string target(link, static_cast<size_t>(length));
    return target.substr(target.find_last_of('/') + 1);
}

}  // namespace

DeviceCheck checkDeviceAt(const std::string& device) {
    DeviceCheck check;
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            check.problem = std::string("cannot be looked up: ") + std::strerror(errno);
        }
        return check;
    }
    check.present = true;
    check.identity = std::to_string(info.st_rdev) + ":" + std::to_string(info.st_ino);
    if (!S_ISCHR(info.st_mode)) {
        check.problem = "is not a terminal device";
        return check;
    }
    check.identity = "char " + std::to_string(info.st_rdev);
    if (const std::string kind = classOf(info.st_rdev); !kind.empty() && kind != "tty") {
        check.problem = "is not a terminal device";
        return check;
    }
    if (const std::string holder = fwx::describeLockHolderOf(device); !holder.empty()) {
        check.problem = "is in use by " + holder;
    }
    return check;
}

std::string usbSerialOf(const std::string& root, const std::string& ttyName) {
    std::error_code error;
    const fs::path sys = fs::path(root) / "sys";
    fs::path at = fs::canonical(sys / "class" / "tty" / ttyName / "device", error);
    if (error) {
        return "";
    }
    const fs::path top = fs::canonical(sys, error);
    // Up from the tty's interface to the USB device, which has the vendor and the serial.
    for (; !error && at != top && at.has_parent_path() && at != at.parent_path();
         at = at.parent_path()) {
        if (fs::exists(at / "idVendor", error) && fs::exists(at / "serial", error)) {
            std::ifstream in(at / "serial");
            std::string serial;
            std::getline(in, serial);
            while (!serial.empty() && (serial.back() == ' ' || serial.back() == '\r')) {
                serial.pop_back();
            }
            return serial;
        }
    }
    return "";
}

std::string usbSerialOfDevice(const std::string& device) {
    char resolved[PATH_MAX];
    if (::realpath(device.c_str(), resolved) == nullptr) {
        return "";
    }
    const std::string path = resolved;
    const char* root = std::getenv("FWX_SYSROOT");
    return usbSerialOf(root != nullptr && *root != '\0' ? root : "/",
                       path.substr(path.find_last_of('/') + 1));
}

}  // namespace station
