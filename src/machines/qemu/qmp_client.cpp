/*
 * Speaks QMP with QEMU over a Unix socket and builds the JSON commands that go out on it. The
 * caller repeats connect until it succeeds, then calls receive as input comes. Commands given to
 * send wait in queued_ until receive meets the greeting, and from then on pass through outgoing_
 * in order. receive also flushes, so a command written only in part needs later receive calls to
 * get out whole.
 */
#include "machines/qemu/qmp_client.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

namespace fwxqemu {

bool QmpClient::connect() {
    if (fd_) {
        return true;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing NUL: with a 108 byte sun_path, 107 characters fit and
    // 108 are refused.
    if (path_.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    host::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return false;
    }
    // Non-blocking only from here on, so that connect itself gives a plain yes or no; receive
    // reads until EAGAIN and would hang without this.
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    fd_ = std::move(fd);
    return true;
}

void QmpClient::send(const std::string& command) {
    if (ready_) {
        outgoing_ += command + "\n";
        flush();
    } else {
        queued_.push_back(command);
    }
}

namespace {

using Json = nlohmann::ordered_json;

// A string member of `object`, or empty.
std::string member(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

bool QmpClient::receive(std::vector<QmpMessage>& messages) {
    if (!fd_) {
        return true;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd_.get(), buffer, sizeof buffer);
        if (n > 0) {
            incoming_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        return false;
    }
    size_t end = 0;
    // A line still without its newline stays in incoming_ until a later call brings the rest.
    while ((end = incoming_.find('\n')) != std::string::npos) {
        std::string line = incoming_.substr(0, end);
        incoming_.erase(0, end + 1);
        // With exceptions off, bad JSON gives a discarded value, which the object test below
        // skips.
        const Json json = Json::parse(line, nullptr, false);
        if (!json.is_object()) {
            continue;
        }
        QmpMessage message;
        message.greeting = json.contains("QMP");
        message.event = member(json, "event");
        message.id = member(json, "id");
        message.text = std::move(line);
        // The capabilities request enters outgoing_ ahead of the queued commands, as QMP refuses
        // others before it. ready_ does not wait for its reply.
        if (!ready_ && message.greeting) {
            outgoing_ += Json{{"execute", "qmp_capabilities"}}.dump() + "\n";
            ready_ = true;
            for (const std::string& command : queued_) {
                outgoing_ += command + "\n";
            }
            queued_.clear();
        }
        messages.push_back(std::move(message));
    }
    flush();
    return true;
}

void QmpClient::flush() {
    while (!outgoing_.empty() && fd_) {
        const ssize_t n = write(fd_.get(), outgoing_.data(), outgoing_.size());
        if (n > 0) {
            // A short write drops only what went out: 10 of 30 bytes written leaves 20 for the
            // next round.
            outgoing_.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // The socket is full: the rest goes out with the next receive. Commands are a
            // few dozen bytes and QEMU reads them at once, so this is rare.
            return;
        }
    }
}

std::string memorySaveCommand(uint32_t address, uint32_t size, const std::string& file,
                              const std::string& id) {
    Json command;
    command["execute"] = "pmemsave";
    command["arguments"] = {{"val", address}, {"size", size}, {"filename", file}};
    command["id"] = id;
    // Indent -1 keeps the command on one line, as the newline framing needs. Bytes that are not
    // UTF-8 are replaced, where dump would otherwise throw.
    return command.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string screenDumpCommand(const std::string& file, const std::string& id) {
    Json command;
    command["execute"] = "screendump";
    command["arguments"] = {{"filename", file}};
    command["id"] = id;
    return command.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string quitCommand() {
    return Json{{"execute", "quit"}}.dump();
}

}  // namespace fwxqemu
