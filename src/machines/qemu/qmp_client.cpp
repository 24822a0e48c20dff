/*
 * Carries commands and replies as lines over a non-blocking Unix socket to QEMU. The caller
 * repeats connect() until it succeeds, then calls receive() regularly: besides reading, it spots
 * the greeting and pushes out output that an earlier write left behind. Commands given before the
 * greeting wait in queued_, then move to outgoing_ behind the capabilities command.
 */
#include "machines/qemu/qmp_client.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace fwxqemu {

bool QmpClient::connect() {
    if (fd_) {
        return true;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero needs room too: where sun_path holds 108 bytes, 107 characters is the
    // longest path that passes.
    if (path_.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    host::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return false;
    }
    // Set only now, so that the connect above finishes or fails within the call. A failed attempt
    // leaves fd_ empty, and the next call starts afresh with a new socket.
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

bool QmpClient::receive(std::vector<std::string>& lines) {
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
    while ((end = incoming_.find('\n')) != std::string::npos) {
        std::string line = incoming_.substr(0, end);
        incoming_.erase(0, end + 1);
        if (!ready_ && line.find("\"QMP\"") != std::string::npos) {
            outgoing_ += "{\"execute\":\"qmp_capabilities\"}\n";
            // Set without waiting for the reply: the capabilities command is already ahead of the
            // queued ones in outgoing_, and the stream keeps that order.
            ready_ = true;
            for (const std::string& command : queued_) {
                outgoing_ += command + "\n";
            }
            queued_.clear();
        }
        lines.push_back(std::move(line));
    }
    flush();
    return true;
}

void QmpClient::flush() {
    while (!outgoing_.empty() && fd_) {
        const ssize_t n = write(fd_.get(), outgoing_.data(), outgoing_.size());
        if (n > 0) {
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

std::string jsonString(const std::string& text) {
    std::string json = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            json += escape;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

}  // namespace fwxqemu
