#include "machines/qemu/temp_folder.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace fwxqemu {

namespace {

constexpr const char* kFolderPrefix = "fwx-qemu-";
// The file in a private folder that names the process it belongs to.
constexpr const char* kOwnerFile = "owner";

// Removes the private folders of earlier runs that were killed before they could (SIGKILL):
// this user's folders whose owner file names a process that no longer exists.
void removeAbandonedFolders(const std::string& base) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        const std::string name = entry.path().filename().string();
        struct stat info {};
        if (name.rfind(kFolderPrefix, 0) != 0 || lstat(entry.path().c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
            continue;
        }
        std::ifstream owner(entry.path() / kOwnerFile);
        long pid = 0;
        if (owner >> pid && pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

}  // namespace

std::string makeTempDir(std::string base) {
    if (base.empty() || base.find_first_of(" ,") != std::string::npos) {
        base = "/tmp";
    }
    removeAbandonedFolders(base);
    std::string pattern = base + "/" + kFolderPrefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    std::ofstream(pattern + "/" + kOwnerFile) << getpid() << "\n";
    return pattern;
}

TempDir::~TempDir() {
    if (!path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

}  // namespace fwxqemu
