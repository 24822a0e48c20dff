/*
 * Builds serial ports on demand, each a UART with its line, and keeps them until the board is
 * destroyed. The board registers with the machine, which can ask finishing() whether output is
 * still under way.
 */
#include "machines/pc/board.h"

#include "platform/uart8250_registers.h"

namespace pc {

Board::Board(Machine& machine) : machine_(machine) {
    machine_.addFinishing(this);
}

Board::~Board() {
    // The machine was given raw pointers to the board and its UARTs, so both are withdrawn before
    // the members are destroyed.
    machine_.removeFinishing(this);
    for (auto& [base, port] : ports_) {
        machine_.unmapPorts(port.uart.get());
    }
}

bool Board::comAddress(uint8_t n, uint16_t& base, uint8_t& irq) {
    if (n < 1 || n > kComPortCount) {
        return false;
    }
    base = kComPorts[n - 1].base;
    irq = kComPorts[n - 1].irq;
    return true;
}

SerialPort& Board::com(uint8_t n) {
    uint16_t base = 0;
    uint8_t irq = 0;
    comAddress(n, base, irq);
    return at(base, irq);
}

SerialPort& Board::at(uint16_t base, uint8_t irq) {
    auto it = ports_.find(base);
    // An existing port is returned as it is; `irq` counts only when the port is first built.
    if (it != ports_.end()) {
        return it->second;
    }
    SerialPort& port = ports_[base];
    port.base = base;
    // UARTs whose `irq` agrees in its low three bits share one line object: 3 and 11 both use
    // entry 3.
    port.uart = std::make_unique<Uart8250>(machine_, irq, &irqLines_[irq & 7]);
    port.line = std::make_unique<SerialLine>(machine_);
    port.line->connect(port.uart.get(), nullptr);
    port.uart->attachLine(port.line.get());
    machine_.mapPorts(base, uart::kRegisterCount, port.uart.get());
    return port;
}

SerialPort* Board::find(uint16_t base) {
    auto it = ports_.find(base);
    return it == ports_.end() ? nullptr : &it->second;
}

void Board::wire(SerialPort& port, LineEndpoint* far) {
    port.line->connect(port.uart.get(), far);
}

bool Board::finishing() const {
    for (const auto& [base, port] : ports_) {
        if ((port.uart->lsr() & uart::lsr::kTransmitterEmpty) == 0 || port.line->carryingFromPc()) {
            return true;
        }
    }
    return false;
}

}  // namespace pc
