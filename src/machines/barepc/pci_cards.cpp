// Finding the serial cards on the PCI bus: every bus, device and function is read through the
// configuration space (a function 0 that reads all ones has no device; one whose header does
// not say multi-function has no functions 1 to 7). A card's UARTs are its I/O ranges, one
// every eight ports; its interrupt is usable when the card has an interrupt pin and the
// firmware wrote an 8259 input into its interrupt line register that can be set to level
// mode, as a PCI interrupt needs.
#include "machines/barepc/pci_config.h"
#include "machines/barepc/pci_serial.h"

namespace barepc {

namespace {

namespace config {
constexpr uint8_t kVendor = 0x00;  // and the device at 0x02
constexpr uint8_t kCommand = 0x04;
constexpr uint8_t kClass = 0x08;       // revision, programming interface, subclass, class
constexpr uint8_t kHeaderType = 0x0C;  // in its third byte
constexpr uint8_t kFirstBar = 0x10;    // six registers of 4 bytes
constexpr uint8_t kInterrupt = 0x3C;   // line, then pin
}  // namespace config
constexpr uint16_t kIoSpace = 0x0001;  // in the command register
constexpr uint8_t kSerialClass = 0x07;
constexpr uint8_t kSerialSubclass = 0x00;
constexpr uint8_t kLastUartInterface = 0x06;  // 8250, 16450, 16550, 16650, 16750, 16850, 16950
constexpr uint8_t kMultiFunction = 0x80;
constexpr uint32_t kBarIo = 0x1;
constexpr uint32_t kBarIoMask = 0xFFFFFFFCu;
constexpr uint32_t kBar64Bit = 0x4;
constexpr uint8_t kBarCount = 6;

// The 8259 inputs whose bit in the edge/level control register can be set: all but IRQ 0, 1
// and 2 on the master and IRQ 8 and 13 on the slave, which the chipset keeps edge-triggered
// for the timer, the keyboard, the cascade, the clock and the coprocessor.
constexpr uint16_t kLevelCapableLines = 0xDEF8;

// The size of the I/O range of a base address register, found as PCI has it found: all ones
// written, the bits that stay clear give the size. The card's I/O decoding is off meanwhile,
// and the register and the command are put back.
uint32_t ioRangeSize(PciFunction at, uint8_t offset, uint32_t value) {
    const auto command = static_cast<uint16_t>(pciConfigRead(at, config::kCommand));
    pciConfigWrite16(at, config::kCommand, static_cast<uint16_t>(command & ~kIoSpace));
    pciConfigWrite32(at, offset, 0xFFFFFFFFu);
    const uint32_t sized = pciConfigRead(at, offset);
    pciConfigWrite32(at, offset, value);
    pciConfigWrite16(at, config::kCommand, command);
    return (~(sized & kBarIoMask) & 0xFFFFu) + 1;
}

PciCardUse useOf(const PciSerialCard& card) {
    if (card.portCount == 0) {
        return PciCardUse::MemoryOnly;
    }
    if (card.interruptPin == 0) {
        return PciCardUse::NoInterruptPin;
    }
    if (card.interruptLine >= 16 || (kLevelCapableLines & (1u << card.interruptLine)) == 0) {
        return PciCardUse::NoInterruptLine;
    }
    return PciCardUse::Usable;
}

void takeCard(PciFunction at, uint32_t id, PciSerialCard& card) {
    card = PciSerialCard{};
    card.at = at;
    card.vendor = static_cast<uint16_t>(id & 0xFFFF);
    card.deviceId = static_cast<uint16_t>(id >> 16);
    for (uint8_t bar = 0; bar < kBarCount; ++bar) {
        const auto offset = static_cast<uint8_t>(config::kFirstBar + bar * 4);
        const uint32_t value = pciConfigRead(at, offset);
        if (value == 0) {
            continue;
        }
        if ((value & kBarIo) != 0) {
            // A range of more than one UART's eight registers holds one every eight ports,
            // as cards with two or four ports have them.
            const uint32_t size = ioRangeSize(at, offset, value);
            for (uint32_t from = 0; from + 8 <= size && card.portCount < kPciPortLimit; from += 8) {
                card.ports[card.portCount++] = static_cast<uint16_t>((value & kBarIoMask) + from);
            }
        } else if ((value & kBar64Bit) != 0) {
            ++bar;  // a 64-bit memory range takes the next register too
        }
    }
    const uint32_t interrupt = pciConfigRead(at, config::kInterrupt);
    card.interruptLine = static_cast<uint8_t>(interrupt & 0xFF);
    card.interruptPin = static_cast<uint8_t>((interrupt >> 8) & 0xFF);
    card.use = useOf(card);
    card.irq = card.use == PciCardUse::Usable ? card.interruptLine : kNoPciIrq;
}

bool isSerialController(uint32_t kind) {
    return (kind >> 24) == kSerialClass && ((kind >> 16) & 0xFF) == kSerialSubclass &&
           ((kind >> 8) & 0xFF) <= kLastUartInterface;
}

}  // namespace

uint8_t pciSerialCards(PciSerialCard* cards) {
    if (!pciConfigPresent()) {
        return 0;
    }
    uint8_t count = 0;
    for (uint16_t bus = 0; bus < 256; ++bus) {
        for (uint8_t device = 0; device < 32; ++device) {
            for (uint8_t function = 0; function < 8; ++function) {
                const PciFunction at{static_cast<uint8_t>(bus), device, function};
                const uint32_t id = pciConfigRead(at, config::kVendor);
                if ((id & 0xFFFF) == 0xFFFF) {
                    if (function == 0) {
                        break;
                    }
                    continue;
                }
                if (isSerialController(pciConfigRead(at, config::kClass)) &&
                    count < kPciCardLimit) {
                    takeCard(at, id, cards[count++]);
                }
                const uint32_t header = pciConfigRead(at, config::kHeaderType);
                if (function == 0 && ((header >> 16) & kMultiFunction) == 0) {
                    break;
                }
            }
        }
    }
    return count;
}

}  // namespace barepc
