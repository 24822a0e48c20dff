// A pseudo-terminal pair made by this process: the master side for the process that plays
// the far end of a line, the slave path for the one that opens it as its serial port.
#pragma once

#include <memory>
#include <string>

namespace host {

class PtyPair {
  public:
    // Makes a pair. The slave is set raw 8N1 at `bitRate` and held open by this object, so
    // that the pair survives the other process closing it between runs and the master never
    // sees a hang-up. Returns null with `error` set when the system has no pty to give.
    static std::unique_ptr<PtyPair> create(int bitRate, std::string& error);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int masterFd() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

  private:
    PtyPair(int master, int slave, std::string slavePath);
    int master_;
    int slave_;
    std::string slavePath_;
};

}  // namespace host
