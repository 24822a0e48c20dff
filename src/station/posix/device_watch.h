// Watch mode's news of devices on Linux: inotify on the folder of each slot's device (the
// folder udev makes and removes the /dev/serial links in, or a test's folder of links), and on
// the folder of what a link leads to. A folder that is not there yet is watched through the
// nearest one above it that is, and the watches are set again after each change.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"

namespace station {

class DeviceWatch {
  public:
    // Starts watching the folders of `devices`; the failure says why inotify cannot be used.
    fwx::Status watch(const std::vector<std::string>& devices);
    // The descriptor to poll for news; -1 when nothing is watched.
    int fd() const { return fd_.get(); }
    // Takes what inotify has said; true when something changed.
    bool drain();

  private:
    void arm();

    fwx::UniqueFd fd_;
    std::vector<std::string> devices_;
};

}  // namespace station
