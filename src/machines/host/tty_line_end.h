// The far end of a UART's line when a host serial device stands there: what the UART sends
// goes to the device, what the device receives comes onto the line at the device's rate.
#pragma once

#include <cstdint>
#include <string>

#include "machines/host/diagnostics.h"
#include "machines/host/line_bridge.h"
#include "machines/host/line_trace.h"
#include "machines/pc/uart8250.h"

namespace host {

class TtyLineEnd final : public LineBridge {
  public:
    // `trace`, when not null, receives one line per character in each direction; it must
    // outlive the line end.
    TtyLineEnd(pc::Machine& machine, pc::SerialLine& line, HostClock& clock,
               const pc::Uart8250& uart, const std::string& path, LineTrace* trace,
               Diagnostics& diagnostics);

    // The divisor whose rate the device runs at.
    void setDivisor(uint16_t divisor) { divisor_ = divisor; }
    uint16_t divisor() const { return divisor_; }

    pc::LineSetting hostSetting() const override;

    // The program read the UART's receive buffer: the next character may come.
    void receiverTook() { resumeSending(); }
    // The device is dead: said once, as a hang-up.
    void deviceDied(int error) { markGone(error); }

  protected:
    bool lineReceiverReady() const override { return !uart_.owesRead(); }
    // What the modem sent reaches the PC's UART at the rate the device runs at as it
    // arrives: a host that read an echo and the answer after it in one go must not hand the
    // answer to a program that has meanwhile set the rate the answer was sent at, at the
    // echo's rate.
    pc::LineSetting deliverySetting(const pc::LineSetting& /*whenRead*/) const override {
        return hostSetting();
    }
    void toHost(uint8_t data, bool framingError) override;
    void toLine(uint8_t data, const pc::LineSetting& setting) override;
    // Says once that the far end is gone; the run goes on, as on a PC, which does not know
    // that the modem has left.
    void wentAway(int error) override;

  private:
    const pc::Uart8250& uart_;
    const std::string& path_;
    LineTrace* trace_;
    Diagnostics& diagnostics_;
    uint16_t divisor_ = 12;
};

}  // namespace host
