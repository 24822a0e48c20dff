// A folder of a test's own under the scratch directory, made at once and removed with
// everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "support/standalone_modem.h"

namespace hostrun {

class ScratchFolder {
  public:
    // `tag` names the folder's purpose in its name; empty path() when it cannot be made.
    explicit ScratchFolder(const std::string& tag) {
        std::string pattern = scratchDir() + "fwx-" + tag + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace hostrun
