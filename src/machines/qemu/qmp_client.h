// A QMP client for one QEMU: commands queue until the server has greeted and accepted
// capabilities negotiation, then go out in order. What the server sends is read as JSON, one
// object a line. Nothing here blocks: the caller polls fd().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machines/host/posix/unique_fd.h"

namespace fwxqemu {

// One message of the server's, as fwx-qemu needs to know it.
struct QmpMessage {
    std::string event;  // an event's name ("SHUTDOWN"), or empty for a reply
    std::string id;     // a reply's id, as the command gave it, or empty
    bool greeting = false;
    std::string text;  // the line as it came, for a log
};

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
    // Reads what the server sent and returns its complete messages (replies and events); a
    // line that is no JSON object is skipped. False when the server closed the connection.
    bool receive(std::vector<QmpMessage>& messages);

  private:
    void flush();

    std::string path_;
    host::UniqueFd fd_;
    bool ready_ = false;
    std::string incoming_;
    std::string outgoing_;
    std::vector<std::string> queued_;
};

// The command that writes `size` bytes of the guest's memory from `address` into `file`,
// answered with the reply id `id`.
std::string memorySaveCommand(uint32_t address, uint32_t size, const std::string& file,
                              const std::string& id);
// The command that writes the guest's display as an image into `file`, answered with the
// reply id `id`.
std::string screenDumpCommand(const std::string& file, const std::string& id);
// The command that ends QEMU.
std::string quitCommand();

}  // namespace fwxqemu
