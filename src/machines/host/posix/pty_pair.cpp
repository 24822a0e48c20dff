#include "machines/host/posix/pty_pair.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "machines/host/posix/tty_device.h"

namespace host {

PtyPair::PtyPair(int master, int slave, std::string slavePath)
    : master_(master), slave_(slave), slavePath_(std::move(slavePath)) {}

PtyPair::~PtyPair() {
    ::close(slave_);
    ::close(master_);
}

std::unique_ptr<PtyPair> PtyPair::create(int bitRate, std::string& error) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        error = std::string("cannot make a pty: ") + std::strerror(errno);
        return nullptr;
    }
    char name[128] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        error = std::string("cannot make a pty: ") + std::strerror(errno);
        ::close(master);
        return nullptr;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        error = std::string(name) + ": " + std::strerror(errno);
        ::close(master);
        return nullptr;
    }
    // Until the other process sets the line, it must not echo or translate anything.
    if (!makeRaw(slave, bitRate)) {
        error = std::string(name) + ": cannot set the line raw: " + std::strerror(errno);
        ::close(slave);
        ::close(master);
        return nullptr;
    }
    return std::unique_ptr<PtyPair>(new PtyPair(master, slave, name));
}

}  // namespace host
