// A file a tool names at its start and writes at its end (the standalone modem's report and
// flash image): checked when it is named, so that a run is never lost to a file that cannot
// take what it found, and written without waiting on anyone.
//
// - A regular file, or none yet in a folder that can take one, is written whole at the end as
//   atomic_file.h writes (through a temporary file, renamed over it when complete).
// - A FIFO is opened at once without waiting: one that nobody reads is refused then, as a
//   wait for a reader would hold the tool before it did anything. What is written at the end
//   goes to the reader as it takes it; a reader that takes nothing for ten seconds ends the
//   write, said, rather than holding the tool.
// - Anything else (a folder, a device, a symbolic link) is refused.
#pragma once

#include <string>
#include <utility>

#include "common/result.h"
#include "common/unique_fd.h"

namespace fwx {

class OutputFile {
  public:
    // Checks `path` and opens a FIFO. The failure is one line "<path>: <why>" ("a FIFO nobody
    // reads", "is a folder, not a regular file", "No such file or directory").
    static Result<OutputFile> open(const std::string& path);

    const std::string& path() const { return path_; }

    // Writes `bytes` as the whole of the file. The failure is one line "<path>: <why>".
    Status write(const std::string& bytes);

  private:
    OutputFile(std::string path, UniqueFd fifo) : path_(std::move(path)), fifo_(std::move(fifo)) {}

    std::string path_;
    UniqueFd fifo_;  // the FIFO's writing end; none for a regular file
};

}  // namespace fwx
