// The tty attachment: a host serial device (a real serial port or a pty) wired to the far
// side of a UART of the PC model.
//
// Principles of operation:
// - The attachment is the UART's backend: the UART tells it what the program sets. The first
//   access opens the device (so a run that never downloads never opens it), a divisor that
//   takes effect sets the device's speed, a write of MCR sets DTR and RTS; the device's modem
//   status lines are read into the UART when it opens and after each MCR write. No register
//   access waits: what has to wait is scheduled on the machine's timers.
// - A device that cannot be had (held by another process, missing, not permitted) is said
//   once, with the device and the reason; the UART then behaves as a missing one: reads give
//   0xFF, writes are lost.
// - A divisor that takes effect is a rate change among the characters the UART sends: those
//   sent before it leave the device at the old speed, those after at the new one, which the
//   device takes once it has sent the ones before (or they have had their time and half a
//   second more): the line end's queue.
// - The line's far end (TtyLineEnd) carries the bytes; the machine lets the port finish at
//   the end of the run, when what the line delivered is written out and drained and the
//   device is put back and closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machines/host/diagnostics.h"
#include "machines/host/host_system.h"
#include "machines/host/line_trace.h"
#include "machines/host/serial_device.h"
#include "machines/host/tty_line_end.h"
#include "machines/pc/uart8250.h"

namespace host {

class TtyPort : public pc::UartBackend, public pc::FinishingDevice {
  public:
    // Wires `path` to `uart` through `line`: the port becomes the UART's backend and its line
    // end the line's far side (Board::wire it with lineEnd()). `trace`, when not null,
    // receives the character trace; it stays the caller's and must outlive the port, as
    // `system` and `diagnostics` must.
    TtyPort(pc::Machine& machine, pc::Uart8250& uart, pc::SerialLine& line, std::string path,
            LineTrace* trace, HostSystem& system, Diagnostics& diagnostics);
    ~TtyPort() override;
    TtyPort(const TtyPort&) = delete;
    TtyPort& operator=(const TtyPort&) = delete;

    bool firstAccess() override;
    void lineSettingsChanged(uint16_t divisor, uint8_t lcr) override;
    void modemControlChanged(uint8_t mcr) override;
    void receiveBufferRead() override { lineEnd_.receiverTook(); }

    // The UART's characters reach the port through the board, which the machine lets finish;
    // the port itself has nothing under way of its own.
    bool finishing() const override { return false; }
    // Writes out and drains what the line delivered, puts the device back and closes it.
    void runEnded() override;

    TtyLineEnd& lineEnd() { return lineEnd_; }
    pc::LineSetting hostSetting() const { return lineEnd_.hostSetting(); }

    // True once the device is open; false before the first access and after a refusal.
    bool isOpen() const { return device_ != nullptr; }
    // True when the first access found the device unusable.
    bool refused() const { return refused_; }
    const std::string& path() const { return path_; }

  private:
    void readModemInputs();
    void closeDevice();

    pc::Machine& machine_;
    pc::Uart8250& uart_;
    std::string path_;
    HostSystem& system_;
    Diagnostics& diagnostics_;
    TtyLineEnd lineEnd_;
    std::unique_ptr<SerialDevice> device_;
    bool refused_ = false;
    uint8_t lastMcr_ = 0;
};

}  // namespace host
