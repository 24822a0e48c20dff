// The 8250 UART's registers, by offset from the base port, and their bits. Both sides of the
// I/O bus use these names: the driver that programs the chip and the PC model that is the chip.
#pragma once

#include <cstdint>

namespace uart {

// Register offsets. Offsets 0 and 1 address the divisor latch while LCR bit 7 (DLAB) is set.
enum class Register : uint8_t {
    Data = 0,             // RBR on read, THR on write; DLL with DLAB
    InterruptEnable = 1,  // IER; DLM with DLAB
    InterruptIdent = 2,   // IIR on read, FCR on write
    LineControl = 3,      // LCR
    ModemControl = 4,     // MCR
    LineStatus = 5,       // LSR
    ModemStatus = 6,      // MSR
    Scratch = 7,          // SCR
};
inline constexpr uint16_t kRegisterCount = 8;

// The port address of a register of the UART at `base`.
constexpr uint16_t port(uint16_t base, Register r) {
    return static_cast<uint16_t>(base + static_cast<uint16_t>(r));
}

// IER bits.
namespace ier {
inline constexpr uint8_t kReceivedData = 0x01;
inline constexpr uint8_t kTransmitterEmpty = 0x02;
inline constexpr uint8_t kLineStatus = 0x04;
inline constexpr uint8_t kModemStatus = 0x08;
inline constexpr uint8_t kWritable = 0x0F;
}  // namespace ier

// IIR: bit 0 clear when an interrupt is pending, bits 1 and 2 the source.
namespace iir {
inline constexpr uint8_t kNonePending = 0x01;
inline constexpr uint8_t kTransmitterEmptyBit = 0x02;
inline constexpr uint8_t kReceivedDataBit = 0x04;
inline constexpr uint8_t kIdentMask = 0x07;
// The values the chip reports, highest priority first.
inline constexpr uint8_t kLineStatus = 0x06;
inline constexpr uint8_t kReceivedData = 0x04;
inline constexpr uint8_t kTransmitterEmpty = 0x02;
inline constexpr uint8_t kModemStatus = 0x00;
}  // namespace iir

// LCR bits and fields.
namespace lcr {
inline constexpr uint8_t kWordLengthMask = 0x03;  // data bits - 5
inline constexpr uint8_t kTwoStopBits = 0x04;
inline constexpr uint8_t kParityEnable = 0x08;
inline constexpr uint8_t kEvenParity = 0x10;
inline constexpr uint8_t kStickParity = 0x20;
inline constexpr uint8_t kBreak = 0x40;
inline constexpr uint8_t kDlab = 0x80;
// 8 data bits, no parity, 1 stop bit, DLAB clear.
inline constexpr uint8_t k8N1 = 0x03;
}  // namespace lcr

// MCR bits.
namespace mcr {
inline constexpr uint8_t kDtr = 0x01;
inline constexpr uint8_t kRts = 0x02;
inline constexpr uint8_t kOut1 = 0x04;
inline constexpr uint8_t kOut2 = 0x08;  // gates the IRQ output on PC serial boards
inline constexpr uint8_t kLoopback = 0x10;
inline constexpr uint8_t kWritable = 0x1F;
}  // namespace mcr

// LSR bits.
namespace lsr {
inline constexpr uint8_t kDataReady = 0x01;
inline constexpr uint8_t kOverrunError = 0x02;
inline constexpr uint8_t kParityError = 0x04;
inline constexpr uint8_t kFramingError = 0x08;
inline constexpr uint8_t kBreakInterrupt = 0x10;
inline constexpr uint8_t kHoldingEmpty = 0x20;      // THRE
inline constexpr uint8_t kTransmitterEmpty = 0x40;  // TEMT: holding and shift register empty
inline constexpr uint8_t kErrors = kOverrunError | kParityError | kFramingError | kBreakInterrupt;
}  // namespace lsr

// MSR bits: four deltas (cleared by reading MSR) and the four inputs.
namespace msr {
inline constexpr uint8_t kDeltaCts = 0x01;
inline constexpr uint8_t kDeltaDsr = 0x02;
inline constexpr uint8_t kTrailingEdgeRi = 0x04;
inline constexpr uint8_t kDeltaDcd = 0x08;
inline constexpr uint8_t kCts = 0x10;
inline constexpr uint8_t kDsr = 0x20;
inline constexpr uint8_t kRi = 0x40;
inline constexpr uint8_t kDcd = 0x80;
inline constexpr uint8_t kDeltas = 0x0F;
}  // namespace msr

}  // namespace uart
