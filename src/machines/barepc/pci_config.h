// The PCI configuration space, as the PC's configuration mechanism reaches it: the address of
// a function's register (bus, device, function, offset) at port 0xCF8, the register's double
// word at 0xCFC. The card scan reads only through these procedures, so that it runs the same
// against a model of the space.
#pragma once

#include <cstdint>

namespace barepc {

struct PciFunction {
    uint8_t bus = 0;
    uint8_t device = 0;    // 0 to 31
    uint8_t function = 0;  // 0 to 7
};

// True when the configuration mechanism answers (the address port keeps its enable bit); the
// address port is put back.
bool pciConfigPresent();
// The double word of `at`'s configuration space that holds `offset` (rounded down to four).
uint32_t pciConfigRead(PciFunction at, uint8_t offset);
// Writes the word at `offset` (rounded down to two), its neighbour in the double word untouched:
// the status register beside the command register clears its bits where ones are written.
void pciConfigWrite16(PciFunction at, uint8_t offset, uint16_t value);
void pciConfigWrite32(PciFunction at, uint8_t offset, uint32_t value);

}  // namespace barepc
