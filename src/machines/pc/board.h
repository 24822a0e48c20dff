// The serial boards of the PC model: UARTs at the four COM addresses with their standard IRQs
// (0x3F8 IRQ 4, 0x2F8 IRQ 3, 0x3E8 IRQ 4, 0x2E8 IRQ 3), and any other address that something
// is wired to. A UART exists only once it has been asked for; every other address reads 0xFF.
// Two UARTs on one IRQ drive it together: the line is high while either output is.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "machines/pc/line.h"
#include "machines/pc/machine.h"
#include "machines/pc/uart8250.h"
#include "platform/pc_hardware.h"

namespace pc {

// The PC's four COM ports, COM1 first: the base address of each UART and the IRQ line its
// board drives.
using ComPortAddress = serial_boards::ComPort;
inline constexpr uint8_t kComPortCount = serial_boards::kComPortCount;
inline constexpr const ComPortAddress (&kComPorts)[kComPortCount] = serial_boards::kComPorts;

struct SerialPort {
    std::unique_ptr<Uart8250> uart;
    std::unique_ptr<SerialLine> line;  // the UART is its PC side
    uint16_t base = 0;
};

// The board is a finishing device: when the program ends, the machine lets each UART send
// what its holding and shift registers hold and the far end receive it.
class Board : public FinishingDevice {
  public:
    explicit Board(Machine& machine);
    ~Board() override;
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // The base address and IRQ of COM `n` (1 to 4); false for another number.
    static bool comAddress(uint8_t n, uint16_t& base, uint8_t& irq);

    // The port at COM `n`, built and mapped the first time. `n` must be 1 to 4.
    SerialPort& com(uint8_t n);
    // The port at `base` with `irq`, built and mapped the first time (a custom address).
    SerialPort& at(uint16_t base, uint8_t irq);
    // The port at `base`, or null when none has been built there.
    SerialPort* find(uint16_t base);
    // Wires `far` to the line of `port` (null: nothing at the far end).
    static void wire(SerialPort& port, LineEndpoint* far);

    // True while a UART holds a character to send or one is still on its way along a line.
    bool finishing() const override;

  private:
    Machine& machine_;
    std::map<uint16_t, SerialPort> ports_;
    // The lines its UARTs drive, by IRQ: each is high while any of its UARTs' outputs is.
    SharedIrqLine irqLines_[8] = {};
};

}  // namespace pc
