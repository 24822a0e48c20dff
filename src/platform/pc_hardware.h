// The PC's fixed hardware, as both sides of the I/O bus name it: the master 8259 interrupt
// controller, the keyboard controller, the interrupt vectors that the BIOS fills and programs
// hook, and where the COM ports' serial boards sit. The program's serial link drives these;
// the PC model and the bare PC are them.
#pragma once

#include <cstdint>

// The master 8259 as the BIOS leaves it: command port 0x20, mask port 0x21, IRQ n on vector
// 8 + n, fixed priorities with IRQ 0 highest.
namespace pic {

// Port offsets from the controller's base address.
enum class Register : uint16_t {
    Command = 0,  // write: OCW2 (EOI) or OCW3 (register selection); read: IRR or ISR
    Mask = 1,     // read and write: the interrupt mask register (OCW1); bit n masks IRQ n
};
inline constexpr uint16_t kBase = 0x20;
inline constexpr uint16_t kRegisterCount = 2;

constexpr uint16_t port(Register r) {
    return static_cast<uint16_t>(kBase + static_cast<uint16_t>(r));
}
inline constexpr uint16_t kCommandPort = port(Register::Command);
inline constexpr uint16_t kMaskPort = port(Register::Mask);

// The vector of IRQ 0; IRQ n interrupts through vector kVectorBase + n.
inline constexpr uint8_t kVectorBase = 0x08;

// The lines of the PC's own devices.
inline constexpr uint8_t kTimerIrq = 0;
inline constexpr uint8_t kKeyboardIrq = 1;

// Command port writes.
namespace command {
// OCW2 with only the EOI bit: non-specific end of interrupt.
inline constexpr uint8_t kNonSpecificEoi = 0x20;
// Bits that tell the command port's writes apart: ICW1 has bit 4, OCW3 has bit 3.
inline constexpr uint8_t kIcw1 = 0x10;
inline constexpr uint8_t kOcw3 = 0x08;
// OCW3: read-register command (RR) and its selection (RIS: 1 = ISR, 0 = IRR).
inline constexpr uint8_t kOcw3ReadRegister = 0x02;
inline constexpr uint8_t kOcw3ReadIsr = 0x01;
// OCW2 fields: the EOI bit, and the SL (specific level) bit with the level in bits 0 to 2.
inline constexpr uint8_t kOcw2Eoi = 0x20;
inline constexpr uint8_t kOcw2Specific = 0x40;
inline constexpr uint8_t kOcw2LevelMask = 0x07;
}  // namespace command

}  // namespace pic

// The keyboard controller: data port 0x60, status port 0x64, IRQ 1.
namespace keyboard_controller {

inline constexpr uint16_t kDataPort = 0x60;
inline constexpr uint16_t kStatusPort = 0x64;

// Status register bits.
namespace status {
// A byte waits in the output buffer (read it from the data port).
inline constexpr uint8_t kOutputBufferFull = 0x01;
// The byte in the output buffer came from the auxiliary device (a PS/2 mouse), not the keyboard.
inline constexpr uint8_t kAuxiliaryData = 0x20;
}  // namespace status

}  // namespace keyboard_controller

// Interrupt vectors with a fixed use on the PC.
namespace vectors {

// IRQ 0: the BIOS timer handler, which counts the tick and calls kUserTick.
inline constexpr uint8_t kTimer = pic::kVectorBase + pic::kTimerIrq;
// IRQ 1: the BIOS keyboard handler, which fills the type-ahead buffer.
inline constexpr uint8_t kKeyboard = pic::kVectorBase + pic::kKeyboardIrq;
// The hook the BIOS timer handler calls at every tick; the BIOS leaves an empty one.
inline constexpr uint8_t kUserTick = 0x1C;

}  // namespace vectors

// The PC's four COM ports, COM1 first: the base address of each UART and the IRQ line its
// board drives.
namespace serial_boards {

struct ComPort {
    uint16_t base;
    uint8_t irq;
};
inline constexpr uint8_t kComPortCount = 4;
inline constexpr ComPort kComPorts[kComPortCount] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

}  // namespace serial_boards
