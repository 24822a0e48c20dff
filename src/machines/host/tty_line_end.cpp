/*
 * Joins a UART's line to a host serial device, adding to LineBridge a trace of both directions and
 * a message when the device is lost. The rate everywhere is that of divisor_, which setDivisor()
 * must keep in step with the device.
 */
#include "machines/host/tty_line_end.h"

#include <cerrno>
#include <cstring>

#include "machines/host/shown_text.h"

namespace host {

// The UART, path and diagnostics are held by reference and must outlive this object.
TtyLineEnd::TtyLineEnd(pc::Machine& machine, pc::SerialLine& line, HostClock& clock,
                       const pc::Uart8250& uart, const std::string& path, LineTrace* trace,
                       Diagnostics& diagnostics)
    : LineBridge(machine, line, clock),
      uart_(uart),
      path_(path),
      trace_(trace),
      diagnostics_(diagnostics) {}

pc::LineSetting TtyLineEnd::hostSetting() const {
    pc::LineSetting setting;
    setting.bitTime = pc::bitTime(divisor_);
    setting.format = pc::FrameFormat{};
    return setting;
}

void TtyLineEnd::toHost(uint8_t data, bool framingError) {
    // Traced before the base class passes the byte on.
    if (trace_ != nullptr) {
        trace_->character(machine_.now(), "PC->modem", pc::bitRate(divisor_), data, framingError);
    }
    LineBridge::toHost(data, framingError);
}

void TtyLineEnd::toLine(uint8_t data, const pc::LineSetting& /*setting*/) {
    if (trace_ != nullptr) {
        trace_->character(machine_.now(), "modem->PC", pc::bitRate(divisor_), data, false);
    }
}

void TtyLineEnd::wentAway(int error) {
    // A pty whose other side closed, and a USB adapter pulled out, both read as EIO.
    const std::string what = error == 0 || error == EIO
                                 ? std::string("hung up")
                                 : std::string("failed: ") + std::strerror(error);
    diagnostics_.say(shown(path_) + ": the far end " + what + "; what is sent from now on is lost");
}

}  // namespace host
