// The far end of a UART's line when a host serial device stands there: what the UART sends
// goes to the device, what the device receives comes onto the line at the device's rate.
//
// A divisor the program sets is a point in what the UART sends: the characters from then on
// are judged at the new rate, and the device takes it once the bytes before them have left
// it (the line bridge's rate changes), so that each byte leaves at the rate it was sent at.
#pragma once

#include <cstdint>
#include <string>

#include "machines/host/diagnostics.h"
#include "machines/host/line_bridge.h"
#include "machines/host/line_trace.h"
#include "machines/host/serial_device.h"
#include "machines/pc/uart8250.h"

namespace host {

class TtyLineEnd final : public LineBridge {
  public:
    // `trace`, when not null, receives one line per character in each direction; it must
    // outlive the line end.
    TtyLineEnd(pc::Machine& machine, pc::SerialLine& line, HostClock& clock,
               const pc::Uart8250& uart, const std::string& path, LineTrace* trace,
               Diagnostics& diagnostics);

    // Serves `device`, open at `divisor`'s rate; it must stay open until close().
    void open(SerialDevice& device, uint16_t divisor);
    // Writes out what the line delivered, each rate change within its bound, and stops
    // serving the device.
    void close();

    // The program set `divisor`: what the UART sends from now on goes at its rate. A rate the
    // device does not have is said once, and the device stays where it is.
    void divisorSet(uint16_t divisor);
    // The divisor whose rate the device runs at.
    uint16_t divisor() const { return divisor_; }

    pc::LineSetting hostSetting() const override { return settingOf(divisor_); }
    // What the UART sends is judged at the rate the program set for it.
    pc::LineSetting receiverSetting(const pc::LineSetting& /*sent*/) const override {
        return settingOf(sentDivisor_);
    }

    // The program read the UART's receive buffer: the next character may come.
    void receiverTook() { resumeSending(); }
    // The device is dead: said once, as a hang-up.
    void deviceDied(int error, const char* step) { markGone(error, step); }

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
    // Sets the device's speed; a failure is said once, and the device stays where it is.
    void rateReached(const pc::LineSetting& setting) override;
    size_t outputQueued() const override;
    void waitForOutput(int32_t millis) override;
    // Says once that the far end is gone; the run goes on, as on a PC, which does not know
    // that the modem has left.
    void wentAway(int error, const char* step) override;

  private:
    static pc::LineSetting settingOf(uint16_t divisor) {
        return pc::LineSetting{pc::bitTime(divisor), pc::FrameFormat{}};
    }
    // Tells the host clock how far ahead of the wire the machine may run at this rate.
    void allowLead();
    void sayNoSpeed(uint16_t divisor, const std::string& why);

    const pc::Uart8250& uart_;
    const std::string& path_;
    LineTrace* trace_;
    Diagnostics& diagnostics_;
    SerialDevice* device_ = nullptr;
    uint16_t divisor_ = 12;      // the device's
    uint16_t sentDivisor_ = 12;  // what the UART sends at, the device's once its bytes have left
};

}  // namespace host
