/*
 * Makes a pty pair in the order the system needs: open the master, unlock the slave, find its
 * name, open it and set it raw. Each step returns a Failure with the system's reason, and the pair
 * is built only once both ends are ready.
 */
#include "machines/host/posix/pty_pair.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "machines/host/posix/tty_device.h"

namespace host {

PtyPair::PtyPair(UniqueFd master, UniqueFd slave, std::string slavePath)
    : master_(std::move(master)), slave_(std::move(slave)), slavePath_(std::move(slavePath)) {}

Result<std::unique_ptr<PtyPair>> PtyPair::create(int bitRate) {
    UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master) {
        return Failure{std::string("cannot make a pty: ") + std::strerror(errno), 1, errno};
    }
    char name[128] = {};
    // The slave cannot be opened before unlockpt has succeeded. ptsname_r fills the caller's
    // buffer, unlike ptsname with its shared one.
    if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0 ||
        ptsname_r(master.get(), name, sizeof name) != 0) {
        return Failure{std::string("cannot make a pty: ") + std::strerror(errno), 1, errno};
    }
    UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave) {
        return Failure{std::string(name) + ": " + std::strerror(errno), 1, errno};
    }
    // Until the other process sets the line, it must not echo or translate anything.
    if (!makeRaw(slave.get(), bitRate)) {
        return Failure{std::string(name) + ": cannot set the line raw: " + std::strerror(errno), 1,
                       errno};
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<PtyPair>(new PtyPair(std::move(master), std::move(slave), name));
}

}  // namespace host
