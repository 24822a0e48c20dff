// fwx-qemu's private folder for one run (QEMU's standard output FIFO, its exit code, the QMP
// socket, the modems' output, tvk.cfg's copy), and the folders of earlier runs that were
// killed before they could remove theirs.
#pragma once

#include <string>
#include <utility>

namespace fwxqemu {

// Makes a private folder under `base` (TMPDIR), or under /tmp when `base` is empty or its
// path holds a space or a comma, which QEMU's module list cannot carry; the folder has an
// owner file naming this process. First removes the folders of earlier runs whose process no
// longer exists. Empty, with errno set, when no folder could be made.
std::string makeTempDir(std::string base);

// The folder and everything in it, removed when this goes away.
struct TempDir {
    std::string path;
    TempDir() = default;
    explicit TempDir(std::string made) : path(std::move(made)) {}
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
};

}  // namespace fwxqemu
