/*
 * Ties a modelled serial line to a host descriptor, a pty master or a real tty, and works out the
 * line setting the host side uses. Each class attaches its own channel on construction and
 * detaches it on destruction.
 */
#include "machines/host/posix/served_line.h"

#include <poll.h>
#include <termios.h>

#include "machines/host/posix/real_time.h"

namespace host {

PtyHostSide::PtyHostSide(pc::Machine& machine, pc::SerialLine& line, int masterFd)
    : LineBridge(machine, line, HostRealTime::of(machine)), fd_(masterFd), channel_(masterFd) {
    attach(&channel_);
}

PtyHostSide::~PtyHostSide() {
    // channel_ is destroyed before the LineBridge base, so the base must let go of the pointer
    // first.
    attach(nullptr);
}

pc::LineSetting PtyHostSide::hostSetting() const {
    termios mode{};
    pc::LineSetting setting;
    if (tcgetattr(fd_, &mode) != 0) {
        return setting;
    }
    const int32_t rate = speedRate(cfgetospeed(&mode));
    // Without a positive rate the default setting is returned whole, and bitTimeAt() is not
    // called.
    if (rate <= 0) {
        return setting;
    }
    setting.bitTime = pc::bitTimeAt(rate);
    // Any size other than CS7 counts as 8 bits, CS5 and CS6 included.
    setting.format.dataBits = static_cast<uint8_t>((mode.c_cflag & CSIZE) == CS7 ? 7 : 8);
    setting.format.stopBits = static_cast<uint8_t>((mode.c_cflag & CSTOPB) != 0 ? 2 : 1);
    if ((mode.c_cflag & PARENB) != 0) {
        setting.format.parity = (mode.c_cflag & PARODD) != 0 ? pc::FrameFormat::Parity::Odd
                                                             : pc::FrameFormat::Parity::Even;
    }
    return setting;
}

TtyHostSide::TtyHostSide(pc::Machine& machine, pc::SerialLine& line, TtyDevice& device)
    : LineBridge(machine, line, HostRealTime::of(machine)), device_(device), channel_(device.fd()) {
    attach(&channel_);
}

TtyHostSide::~TtyHostSide() {
    attach(nullptr);
}

pc::LineSetting TtyHostSide::hostSetting() const {
    pc::LineSetting setting;
    setting.bitTime = pc::bitTimeAt(device_.speed());
    return setting;
}

bool hostSideQuiet(const LineBridge& side) {
    if (side.backlog() > 0) {
        return false;
    }
    const ByteChannel* channel = side.attached();
    if (channel == nullptr || side.gone()) {
        return true;
    }
    pollfd input{static_cast<int>(channel->handle()), POLLIN, 0};
    // The zero timeout makes this a look, not a wait. A hang-up also counts as not quiet.
    return poll(&input, 1, 0) <= 0;
}

}  // namespace host
