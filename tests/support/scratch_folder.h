// A folder of its own for the files of one test or one run (modem reports, captured output,
// scripts, traces), made in TMPDIR or /tmp and removed with everything in it when the object
// goes, however the test ends. Tests and benchmarks alike use it, so nothing here needs
// GoogleTest.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fwxtest {

class ScratchFolder {
  public:
    // Makes a new folder named "fwx-<tag>-" and six random characters; throws when it cannot.
    explicit ScratchFolder(const std::string& tag) : path_(make(tag)) {}
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, without a trailing slash.
    const std::string& path() const { return path_; }
    // The path of a file called `name` in the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    static std::string make(const std::string& tag) {
#ifdef _WIN32
        // No mkdtemp: a random name in the system's temporary folder, made or tried again.
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                                 ("fwx-" + tag + "-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(folder, error)) {
                return folder.generic_string();
            }
        }
        throw std::runtime_error("cannot make a temporary folder for " + tag);
#else
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/fwx-" + tag + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder for " + tag);
        }
        return pattern;
#endif
    }

    std::string path_;
};

}  // namespace fwxtest
