// The PC's configuration mechanism: an enable bit, the bus, device, function and double word
// of the register at port 0xCF8, and the register at 0xCFC to 0xCFF.
#include "machines/barepc/pci_config.h"

#include "machines/barepc/cpu.h"

namespace barepc {

namespace {

constexpr uint16_t kConfigAddress = 0xCF8;
constexpr uint16_t kConfigData = 0xCFC;
constexpr uint32_t kConfigEnable = 0x80000000u;

void select(PciFunction at, uint8_t offset) {
    outl(kConfigAddress, kConfigEnable | uint32_t{at.bus} << 16 | uint32_t{at.device} << 11 |
                             uint32_t{at.function} << 8 | (offset & 0xFCu));
}

}  // namespace

bool pciConfigPresent() {
    const uint32_t saved = inl(kConfigAddress);
    outl(kConfigAddress, kConfigEnable);
    const bool present = inl(kConfigAddress) == kConfigEnable;
    outl(kConfigAddress, saved);
    return present;
}

uint32_t pciConfigRead(PciFunction at, uint8_t offset) {
    select(at, offset);
    return inl(kConfigData);
}

void pciConfigWrite16(PciFunction at, uint8_t offset, uint16_t value) {
    select(at, offset);
    outw(static_cast<uint16_t>(kConfigData + (offset & 2)), value);
}

void pciConfigWrite32(PciFunction at, uint8_t offset, uint32_t value) {
    select(at, offset);
    outl(kConfigData, value);
}

}  // namespace barepc
