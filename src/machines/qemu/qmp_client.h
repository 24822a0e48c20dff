// A QMP client for one QEMU: commands queue until the server has greeted and accepted
// capabilities negotiation, then go out in order. Nothing here blocks: the caller polls fd().
#pragma once

#include <string>
#include <vector>

#include "machines/host/posix/unique_fd.h"

namespace fwxqemu {

class QmpClient {
  public:
    explicit QmpClient(std::string socketPath) : path_(std::move(socketPath)) {}
    QmpClient(const QmpClient&) = delete;
    QmpClient& operator=(const QmpClient&) = delete;

    // Tries to connect once; true when connected (now or before).
    bool connect();
    bool connected() const { return fd_.valid(); }
    // True once capabilities are negotiated and commands go straight out.
    bool ready() const { return ready_; }
    // The socket to poll for input, -1 before connecting.
    int fd() const { return fd_.get(); }

    // Queues one command (a JSON object on one line).
    void send(const std::string& command);
    // Reads what the server sent and returns its complete lines (replies and events). False
    // when the server closed the connection.
    bool receive(std::vector<std::string>& lines);

  private:
    void flush();

    std::string path_;
    host::UniqueFd fd_;
    bool ready_ = false;
    std::string incoming_;
    std::string outgoing_;
    std::vector<std::string> queued_;
};

// The text of a JSON string literal holding `text`.
std::string jsonString(const std::string& text);

}  // namespace fwxqemu
