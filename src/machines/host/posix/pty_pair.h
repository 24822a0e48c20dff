// A pseudo-terminal pair made by this process: the master side for the process that plays
// the far end of a line, the slave path for the one that opens it as its serial port.
#pragma once

#include <memory>
#include <string>

#include "machines/host/failure.h"
#include "machines/host/posix/unique_fd.h"

namespace host {

class PtyPair {
  public:
    // Makes a pair. The slave is set raw 8N1 at `bitRate` and held open by this object, so
    // that the pair survives the other process closing it between runs and the master never
    // sees a hang-up. The failure says why the system has no pty to give.
    static Result<std::unique_ptr<PtyPair>> create(int bitRate);
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int masterFd() const { return master_.get(); }
    const std::string& slavePath() const { return slavePath_; }

  private:
    PtyPair(UniqueFd master, UniqueFd slave, std::string slavePath);
    // The slave closes before the master, as it was opened after it.
    UniqueFd master_;
    UniqueFd slave_;
    std::string slavePath_;
};

}  // namespace host
