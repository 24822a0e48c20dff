// The tty attachment: a host tty (a real serial port or a pty) wired to the far side of a
// UART of the PC model.
//
// Principles of operation:
// - The attachment is the UART's backend: the UART tells it what the program sets. The first
//   access opens the tty (so a run that never downloads never opens it), a divisor that
//   takes effect sets the tty's speed, a write of MCR sets DTR and RTS; the tty's modem
//   status lines are read into the UART when the tty opens and after each MCR write.
// - A tty that cannot be had (held by another process, missing, not permitted) is reported
//   once on standard error with the device and the reason; the UART then behaves as a
//   missing one: reads give 0xFF, writes are lost.
// - The speed changes only when the characters the UART was sending at the old rate have
//   left the line and the tty has drained them, so each character leaves at the rate it was
//   sent at; bytes leave as the UART model's character timing delivers them.
// - A trace, when asked for, gets one line per character in each direction with its time
//   and bit rate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machines/host/line_bridge.h"
#include "machines/host/line_trace.h"
#include "machines/host/posix/tty_device.h"
#include "machines/pc/uart8250.h"

namespace host {

class TtyPort : public pc::UartBackend, public LineBridge, public pc::FinishingDevice {
  public:
    // Wires `path` to `uart` through `line` (to be connected with `uart` as the PC side and
    // this as the far side) and becomes the UART's backend until it goes. `trace`, when not
    // null, receives the character trace; it stays the caller's and must outlive the port.
    TtyPort(pc::Machine& machine, pc::Uart8250& uart, pc::SerialLine& line, std::string path,
            LineTrace* trace);
    ~TtyPort() override;

    bool firstAccess() override;
    void lineSettingsChanged(uint16_t divisor, uint8_t lcr) override;
    void modemControlChanged(uint8_t mcr) override;
    void receiveBufferRead() override { resumeSending(); }

    pc::LineSetting hostSetting() const override;

    // The UART's characters reach the port through the board, which the machine lets finish;
    // the port itself has nothing under way of its own.
    bool finishing() const override { return false; }
    // Writes out and drains what the line delivered, puts the tty back and closes it.
    void runEnded() override;

    // True once the tty is open; false before the first access and after a refusal.
    bool isOpen() const { return device_ != nullptr; }
    // True when the first access found the tty unusable.
    bool refused() const { return refused_; }
    const std::string& path() const { return path_; }

  protected:
    bool lineReceiverReady() const override { return !uart_.owesRead(); }
    // What the modem sent reaches the PC's UART at the rate the tty runs at as it arrives: a
    // host that read an echo and the answer after it in one go must not hand the answer to a
    // program that has meanwhile set the rate the answer was sent at, at the echo's rate.
    pc::LineSetting deliverySetting(const pc::LineSetting& /*whenRead*/) const override {
        return hostSetting();
    }
    void toHost(uint8_t data, bool framingError) override;
    void toLine(uint8_t data, const pc::LineSetting& setting) override;
    // Says once on standard error that the far end is gone; the run goes on, as on a PC,
    // which does not know that the modem has left.
    void wentAway(int error) override;

  private:
    void applyPendingSpeed();
    // Tells the host's real time how far ahead of the wire the machine may run at this rate.
    void allowLead();
    void readModemInputs();
    void closeDevice();

    pc::Uart8250& uart_;
    std::string path_;
    LineTrace* trace_;
    std::unique_ptr<TtyDevice> device_;
    bool refused_ = false;
    uint16_t hostDivisor_ = 12;    // the divisor whose rate the tty runs at
    uint16_t wantedDivisor_ = 12;  // the divisor the program has set
    uint8_t lastMcr_ = 0;
    bool speedComplained_ = false;
    pc::EventTimer speedTimer_;
};

}  // namespace host
