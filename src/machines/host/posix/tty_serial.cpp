#include "machines/host/posix/tty_serial.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "machines/host/posix/host_signals.h"

namespace host {

TtySerial::TtySerial(std::unique_ptr<TtyDevice> device)
    : device_(std::move(device)), channel_(device_->fd(), device_->calls()) {
    linkStarted();
}

TtySerial::~TtySerial() {
    // The device goes first: its destructor restores the port's settings, which must finish before
    // linkEnded().
    device_.reset();
    linkEnded();
}

bool TtySerial::hasSpeed(int32_t bitRate) const {
    return speedConstant(bitRate) != B0;
}

Status TtySerial::setSpeed(int32_t bitRate) {
    // Cleared so that a refusal that sets no errno does not report an older error.
    errno = 0;
    if (device_->setSpeedNow(bitRate)) {
        return {};
    }
    const int error = errno;
    return Failure{std::strerror(error), kExitBadHostSetting, error};
}

Status TtySerial::setModemLines(bool dtr, bool rts) {
    if (device_->setModemLines(dtr, rts)) {
        return {};
    }
    const int error = errno;
    return Failure{std::strerror(error), kExitBadHostSetting, error};
}

bool TtySerial::modemInputs(ModemInputs& in) const {
    return device_->modemInputs(in);
}

}  // namespace host
