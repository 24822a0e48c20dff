// The line settings the program gives its UART, told to the emulator's host (fwx.debugcon).
//
// An emulated UART hands each character to its host at once and carries no bit rate, so the
// host that puts the characters on a real line must learn the rate from the guest. The
// machine follows the program's writes to the UART at the base its switches choose: the line
// control register (the divisor latch bit, DLAB), the modem control register (loopback), the
// divisor latch and the transmitter holding register. Each time the program closes the divisor
// latch, an 8-byte record goes to the line report port, least significant byte first:
//   base (2 bytes), characters written to THR so far (4 bytes), divisor (2 bytes).
// The count places the new rate exactly in the stream of characters: the ones counted went
// out at the old rate, every later one at the new. Characters written in loopback stay inside
// the UART and are not counted.
#include "machines/barepc/cpu.h"
#include "machines/barepc/debug_ports.h"
#include "machines/barepc/machine.h"
#include "platform/uart8250_registers.h"

namespace barepc {

namespace {

struct LineReportState {
    uint16_t base = 0;  // 0: nothing is followed
    uint8_t lineControl = 0;
    uint8_t modemControl = 0;
    uint8_t divisorLow = 0;
    uint8_t divisorHigh = 0;
    uint32_t sent = 0;
};
LineReportState lines;

void report() {
    const uint8_t record[] = {static_cast<uint8_t>(lines.base),
                              static_cast<uint8_t>(lines.base >> 8),
                              static_cast<uint8_t>(lines.sent),
                              static_cast<uint8_t>(lines.sent >> 8),
                              static_cast<uint8_t>(lines.sent >> 16),
                              static_cast<uint8_t>(lines.sent >> 24),
                              lines.divisorLow,
                              lines.divisorHigh};
    for (const uint8_t byte : record) {
        outb(kLineReportPort, byte);
    }
}

}  // namespace

void lineReportInstall(uint16_t base) {
    lines = LineReportState{};
    lines.base = base;
}

void lineReportFollow(uint16_t port, uint8_t value) {
    if (lines.base == 0 || port < lines.base || port >= lines.base + uart::kRegisterCount) {
        return;
    }
    const bool latch = (lines.lineControl & uart::lcr::kDlab) != 0;
    switch (static_cast<uart::Register>(port - lines.base)) {
        case uart::Register::Data:
            if (latch) {
                lines.divisorLow = value;
            } else if ((lines.modemControl & uart::mcr::kLoopback) == 0) {
                ++lines.sent;
            }
            break;
        case uart::Register::InterruptEnable:
            if (latch) {
                lines.divisorHigh = value;
            }
            break;
        case uart::Register::LineControl:
            lines.lineControl = value;
            if (latch && (value & uart::lcr::kDlab) == 0) {
                report();
            }
            break;
        case uart::Register::ModemControl:
            lines.modemControl = value;
            break;
        default:
            break;
    }
}

}  // namespace barepc
