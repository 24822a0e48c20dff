// Serial cards on the PCI bus: found through the configuration ports, listed, and driven by
// the unchanged program as an ISA board at its base address and jumpered IRQ would be.
#pragma once

#include <cstdint>

#include "machines/barepc/pci_config.h"

namespace barepc {

inline constexpr uint8_t kPciCardLimit = 8;
inline constexpr uint8_t kPciPortLimit = 8;  // UARTs a card, eight I/O ports each
inline constexpr uint8_t kNoPciIrq = 0xFF;

// Whether the program can drive a card, and why not.
enum class PciCardUse : uint8_t {
    Usable,           // I/O ports, and an interrupt the firmware routed to an input of the 8259s
    MemoryOnly,       // no range in I/O space: the program drives a UART through I/O ports
    NoInterruptPin,   // the card raises no interrupt of its own (interrupt pin 0)
    NoInterruptLine,  // the firmware routed its interrupt nowhere the 8259s can take it level-
                      // triggered: interrupt line 0 or 0xFF (unknown, not connected), above 15,
                      // or an input of the board's own whose trigger mode is fixed at edge
};

struct PciSerialCard {
    PciFunction at;
    uint16_t vendor = 0;
    uint16_t deviceId = 0;
    uint16_t ports[kPciPortLimit] = {};  // each UART's base, eight ports apart in an I/O range
    uint8_t portCount = 0;
    uint8_t interruptPin = 0;   // 0 for none, 1 to 4 for INTA to INTD
    uint8_t interruptLine = 0;  // as the firmware left it
    uint8_t irq = kNoPciIrq;    // the 8259 input its interrupt reaches, kNoPciIrq unless usable
    PciCardUse use = PciCardUse::MemoryOnly;
};

// The serial controllers on the PCI bus (class 07, subclass 00, a programming interface of the
// 8250 family: 8250, 16450, 16550 and its successors), at most kPciCardLimit, in the order of
// their bus, device and function; 0 on a PC without PCI. Each BAR's I/O range is sized as PCI
// has it sized, with the card's I/O decoding off meanwhile; everything is put back.
uint8_t pciSerialCards(PciSerialCard* cards);

// Writes the list of the cards on standard output: each UART with its base and IRQ, or with why
// the program cannot drive it.
void pciSerialList();

// For fwx.pci: the base address of the first UART of the first card the program can drive in
// `base`; the cards passed over before it are said on the screen. False, with the reason for
// each card written on standard output, when there is none.
bool pciFirstCardBase(uint16_t& base);

// When `base` is a UART of a PCI card: from now on the card's interrupt reaches the program's
// handler of `programIrq` (2 to 7, 2 meaning vector 0x0A as on an AT), as a board jumpered to
// that IRQ would; the 8259's edge/level register is set for the card's line and the card's I/O
// decoding and interrupt are enabled where they were not. A card whose interrupt cannot be
// sent on is said on the screen and left alone. Nothing happens for another base.
void pciRouteInstall(uint16_t base, uint8_t programIrq);
// Called after every port write of the program: the card's line is masked and unmasked as
// the program masks and unmasks the IRQ it chose.
void pciRouteFollow(uint16_t port, uint8_t value);
// Puts back what pciRouteInstall changed.
void pciRouteRestore();

// The local APIC, where the firmware left one enabled with its LINT0 input masked or not in
// ExtINT mode, is set to pass the 8259's interrupts through; localApicRestore puts its
// registers back.
void localApicPassThrough();
void localApicRestore();

// The I/O APIC at its usual address, where one answers there: every pin the firmware left
// unmasked is masked, so that interrupts reach the CPU through the 8259s alone; ioApicRestore
// unmasks them again. Called by the local APIC's pass-through and its restore.
void ioApicMaskPins();
void ioApicRestore();

}  // namespace barepc
