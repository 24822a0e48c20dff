// Serial cards on the PCI bus: found through the configuration ports, listed, and driven by
// the unchanged program as an ISA board at its base address and jumpered IRQ would be.
#pragma once

#include <cstdint>

namespace barepc {

inline constexpr uint8_t kPciCardLimit = 8;
inline constexpr uint8_t kPciPortLimit = 8;  // UARTs a card, eight I/O ports each
inline constexpr uint8_t kNoPciIrq = 0xFF;

struct PciSerialCard {
    uint8_t bus = 0;
    uint8_t device = 0;
    uint8_t function = 0;
    uint16_t vendor = 0;
    uint16_t deviceId = 0;
    uint16_t ports[kPciPortLimit] = {};  // each UART's base, eight ports apart in an I/O range
    uint8_t portCount = 0;
    bool memoryOnly = false;  // address ranges, but none in I/O space
    uint8_t irq = kNoPciIrq;  // the 8259 input the firmware routed its interrupt to
};

// The serial controllers on the PCI bus (class 07, subclass 00, a programming interface of the
// 8250 family: 8250, 16450, 16550 and its successors), at most kPciCardLimit; 0 on a PC
// without PCI.
uint8_t pciSerialCards(PciSerialCard* cards);

// Writes the list of the cards on standard output: each with its I/O bases and IRQ, or as one
// the program cannot drive (memory ranges only).
void pciSerialList();

// For fwx.pci: the base address of the first card's first UART in `base`. False, with the
// reason written on standard output, when there is no card or it has memory ranges only.
bool pciFirstCardBase(uint16_t& base);

// When `base` is a UART of a PCI card: from now on the card's interrupt reaches the program's
// handler of `programIrq` (2 to 7, 2 meaning vector 0x0A as on an AT), as a board jumpered to
// that IRQ would; the 8259's edge/level register is set for the card's line and the card's I/O
// decoding and interrupt are enabled where they were not. Nothing happens for another base.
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

}  // namespace barepc
