// What stands behind the pins of a UART of the PC model when something outside the machine
// drives them (a host tty): the UART tells it what the program set, and it hands the modem's
// status lines back through Uart8250::setModemInputs.
//
// Principles of operation:
// - The UART calls its backend from inside the register access that caused the change,
//   after the register has taken the new value. A backend never waits there: what has to
//   wait for the line (a speed change behind characters still being sent) it schedules.
// - The characters themselves travel on the UART's line, not through the backend.
#pragma once

#include <cstdint>

namespace pc {

class UartBackend {
  public:
    virtual ~UartBackend() = default;

    // The program touches the UART for the first time; called once, before that access is
    // served, so that a run which never touches the port never opens what stands behind it.
    // Returns false when the backend cannot be had: the UART then behaves as a missing one
    // from this access on (reads give 0xFF, writes are lost).
    virtual bool firstAccess() = 0;

    // LCR or a divisor latch byte was written. `divisor` and `lcr` are the values now in
    // force; while LCR has DLAB set the program is still loading the latch.
    virtual void lineSettingsChanged(uint16_t divisor, uint8_t lcr) = 0;

    // MCR was written; `mcr` is its new value (DTR, RTS, OUT1, OUT2, loopback).
    virtual void modemControlChanged(uint8_t mcr) = 0;

    // The program read the receive buffer. A backend that holds its next character until
    // the program has taken the last one (Uart8250::owesRead) may put it on the line now.
    virtual void receiveBufferRead() {}
};

}  // namespace pc
