// Before the program starts, the bare PC looks for a UART at the base address the switches
// choose (read by the program's own parser), as the Linux host looks for the device of the
// chosen port: a board that is not there is said on the screen, so that the operator can
// still answer N. The look reads and writes only the line control and scratch registers and
// puts both back: DTR stays low and nothing is sent. The program's own behaviour is
// unchanged.
#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"
#include "machines/firmware/format.h"
#include "platform/pc_hardware.h"
#include "platform/uart8250_registers.h"

namespace barepc {

namespace {

// Whether `port` keeps what is written to it, as a register does and an empty bus does not.
bool keeps(uint16_t port, uint8_t value) {
    outb(port, value);
    return inb(port) == value;
}

bool uartAt(uint16_t base) {
    const uint16_t lcrPort = uart::port(base, uart::Register::LineControl);
    const uint16_t scratchPort = uart::port(base, uart::Register::Scratch);
    const uint8_t lcr = inb(lcrPort);
    const uint8_t scratch = inb(scratchPort);
    // Two line settings without the divisor latch bit, each read back as written: 8N1, and
    // seven data bits with even parity and two stop bits.
    constexpr uint8_t kOtherSetting =
        0x02 | uart::lcr::kTwoStopBits | uart::lcr::kParityEnable | uart::lcr::kEvenParity;
    const bool present = keeps(lcrPort, uart::lcr::k8N1) && keeps(lcrPort, kOtherSetting);
    outb(lcrPort, lcr);
    // The first 8250 has no scratch register: it is put back, never required.
    outb(scratchPort, scratch);
    return present;
}

}  // namespace

void noticeMissingUart(uint16_t base) {
    if (uartAt(base)) {
        return;
    }
    char text[80];
    firmware::formatText(text, sizeof text,
                         "fwx-pc: no UART at %X; the download will find no modem",
                         static_cast<unsigned>(base));
    screenNotice(25, text);
}

}  // namespace barepc
