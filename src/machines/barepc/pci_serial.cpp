// PCI serial cards. The configuration space is reached through the two ports of the PC's
// configuration mechanism (an address at 0xCF8, the data at 0xCFC). A card's interrupt is
// level-triggered and shared (PCI INTx), and the firmware routes it to one of the 8259's
// inputs, on today's chipsets IRQ 9 to 15, which the card's interrupt line register names.
// The program hooks the vector of the IRQ it was told and unmasks that IRQ at the master:
// the card's own line is sent on to that handler (after the slave's end of interrupt, as the
// AT BIOS does for IRQ 9), and masked and unmasked with the program's IRQ, which is what a
// jumper on an ISA board would do. The line is set to level mode in the edge/level control
// register (ports 0x4D0 and 0x4D1) where the firmware left it edge-triggered; there a request
// that is still asserted when its end of interrupt comes is seen again, not lost.
#include "machines/barepc/pci_serial.h"

#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"
#include "machines/firmware/format.h"
#include "platform/pc_hardware.h"

namespace barepc {

namespace {

constexpr uint16_t kConfigAddress = 0xCF8;
constexpr uint16_t kConfigData = 0xCFC;
constexpr uint32_t kConfigEnable = 0x80000000u;

namespace config {
constexpr uint8_t kVendor = 0x00;  // and the device at 0x02
constexpr uint8_t kCommand = 0x04;
constexpr uint8_t kClass = 0x08;  // revision, programming interface, subclass, class
constexpr uint8_t kHeaderType = 0x0E;
constexpr uint8_t kFirstBar = 0x10;  // six registers of 4 bytes
constexpr uint8_t kInterruptLine = 0x3C;
}  // namespace config
namespace command {
constexpr uint16_t kIoSpace = 0x0001;
constexpr uint16_t kInterruptDisable = 0x0400;
}  // namespace command
constexpr uint8_t kSerialClass = 0x07;
constexpr uint8_t kSerialSubclass = 0x00;
constexpr uint8_t kLastUartInterface = 0x06;  // 8250, 16450, 16550, 16650, 16750, 16850, 16950
constexpr uint8_t kMultiFunction = 0x80;
constexpr uint32_t kBarIo = 0x1;
constexpr uint32_t kBarIoMask = 0xFFFFFFFCu;
constexpr uint32_t kBar64Bit = 0x4;
constexpr uint8_t kBarCount = 6;

constexpr uint16_t kEdgeLevel[2] = {0x4D0, 0x4D1};
constexpr uint16_t kMasterMask = pic::kMaskPort;
constexpr uint16_t kSlaveMask = 0xA1;

uint32_t address(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset) {
    return kConfigEnable | uint32_t{bus} << 16 | uint32_t{device} << 11 | uint32_t{function} << 8 |
           (offset & 0xFCu);
}

uint32_t configRead(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset) {
    outl(kConfigAddress, address(bus, device, function, offset));
    return inl(kConfigData);
}

void configWrite16(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset, uint16_t value) {
    outl(kConfigAddress, address(bus, device, function, offset));
    outw(static_cast<uint16_t>(kConfigData + (offset & 2)), value);
}

// The configuration mechanism answers: the address port keeps its enable bit.
bool pciPresent() {
    const uint32_t saved = inl(kConfigAddress);
    outl(kConfigAddress, kConfigEnable);
    const bool present = inl(kConfigAddress) == kConfigEnable;
    outl(kConfigAddress, saved);
    return present;
}

void configWrite32(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset, uint32_t value) {
    outl(kConfigAddress, address(bus, device, function, offset));
    outl(kConfigData, value);
}

// The size of the I/O range of a base address register, found as PCI has it found: all ones
// written, the bits that stay clear give the size. The card's I/O decoding is off meanwhile,
// and the register and the command are put back.
uint32_t ioRangeSize(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset,
                     uint32_t value) {
    const auto commandWord =
        static_cast<uint16_t>(configRead(bus, device, function, config::kCommand));
    configWrite16(bus, device, function, config::kCommand,
                  static_cast<uint16_t>(commandWord & ~command::kIoSpace));
    configWrite32(bus, device, function, offset, 0xFFFFFFFFu);
    const uint32_t sized = configRead(bus, device, function, offset);
    configWrite32(bus, device, function, offset, value);
    configWrite16(bus, device, function, config::kCommand, commandWord);
    return (~(sized & kBarIoMask) & 0xFFFFu) + 1;
}

void takeCard(uint8_t bus, uint8_t device, uint8_t function, uint32_t id, PciSerialCard& card) {
    card = PciSerialCard{};
    card.bus = bus;
    card.device = device;
    card.function = function;
    card.vendor = static_cast<uint16_t>(id & 0xFFFF);
    card.deviceId = static_cast<uint16_t>(id >> 16);
    bool anyRange = false;
    for (uint8_t bar = 0; bar < kBarCount; ++bar) {
        const auto offset = static_cast<uint8_t>(config::kFirstBar + bar * 4);
        const uint32_t value = configRead(bus, device, function, offset);
        if (value == 0) {
            continue;
        }
        anyRange = true;
        if ((value & kBarIo) != 0) {
            // A range of more than one UART's eight registers holds one every eight ports,
            // as cards with two or four ports have them.
            const uint32_t size = ioRangeSize(bus, device, function, offset, value);
            for (uint32_t at = 0; at + 8 <= size && card.portCount < kPciPortLimit; at += 8) {
                card.ports[card.portCount++] = static_cast<uint16_t>((value & kBarIoMask) + at);
            }
        } else if ((value & kBar64Bit) != 0) {
            ++bar;  // a 64-bit memory range takes the next register too
        }
    }
    card.memoryOnly = anyRange && card.portCount == 0;
    const auto line =
        static_cast<uint8_t>(configRead(bus, device, function, config::kInterruptLine));
    card.irq = line < 16 ? line : kNoPciIrq;
}

struct Route {
    bool active = false;
    PciSerialCard card;
    uint8_t line = 0;        // the card's 8259 input
    uint8_t programIrq = 0;  // the IRQ the program chose
    uint16_t command = 0;    // the card's command register as found
    uint8_t edgeLevel = 0;   // the edge/level register of the line's 8259 as found
    bool sameLine = false;   // the card's line is the program's IRQ itself
};
Route route;

void setLineMask(bool masked) {
    const uint16_t port = route.line < 8 ? kMasterMask : kSlaveMask;
    const auto bit = static_cast<uint8_t>(1u << (route.line & 7));
    const uint8_t mask = inb(port);
    outb(port, masked ? static_cast<uint8_t>(mask | bit) : static_cast<uint8_t>(mask & ~bit));
}

// The card's interrupt, in the program's vector table at the card's line.
void routedIrq() {
    if (route.line >= 8) {
        picSlaveEndOfInterrupt();
    }
    interruptCall(vectorHandler(static_cast<uint8_t>(kMasterVectorBase + route.programIrq)));
}

}  // namespace

uint8_t pciSerialCards(PciSerialCard* cards) {
    if (!pciPresent()) {
        return 0;
    }
    uint8_t count = 0;
    for (uint16_t bus = 0; bus < 256; ++bus) {
        for (uint8_t device = 0; device < 32; ++device) {
            for (uint8_t function = 0; function < 8; ++function) {
                const auto b = static_cast<uint8_t>(bus);
                const uint32_t id = configRead(b, device, function, config::kVendor);
                if ((id & 0xFFFF) == 0xFFFF) {
                    if (function == 0) {
                        break;
                    }
                    continue;
                }
                const uint32_t kind = configRead(b, device, function, config::kClass);
                if ((kind >> 24) == kSerialClass && ((kind >> 16) & 0xFF) == kSerialSubclass &&
                    ((kind >> 8) & 0xFF) <= kLastUartInterface && count < kPciCardLimit) {
                    takeCard(b, device, function, id, cards[count++]);
                }
                const uint32_t header = configRead(b, device, function, config::kHeaderType & 0xFC);
                if (function == 0 && ((header >> 16) & kMultiFunction) == 0) {
                    break;
                }
            }
        }
    }
    return count;
}

namespace {

void say(const char* text) {
    standardOutputWrite(text, static_cast<uint32_t>(__builtin_strlen(text)));
}

void nameCard(char* text, uint32_t size, const PciSerialCard& card) {
    firmware::formatText(text, size, "%02X:%02X.%X %04X:%04X", unsigned{card.bus},
                         unsigned{card.device}, unsigned{card.function}, unsigned{card.vendor},
                         unsigned{card.deviceId});
}

}  // namespace

void pciSerialList() {
    PciSerialCard cards[kPciCardLimit];
    const uint8_t count = pciSerialCards(cards);
    say("PCI serial cards:\n");
    if (count == 0) {
        say("  none found\n");
    }
    char name[32];
    char text[80];
    for (uint8_t i = 0; i < count; ++i) {
        const PciSerialCard& card = cards[i];
        nameCard(name, sizeof name, card);
        if (card.memoryOnly || card.portCount == 0) {
            firmware::formatText(text, sizeof text, "  %s  memory ranges only: not usable\n", name);
            say(text);
            continue;
        }
        for (uint8_t port = 0; port < card.portCount; ++port) {
            if (card.irq == kNoPciIrq) {
                firmware::formatText(text, sizeof text, "  %s  /a=%X  no IRQ\n", name,
                                     unsigned{card.ports[port]});
            } else {
                firmware::formatText(text, sizeof text, "  %s  /a=%X  IRQ %u\n", name,
                                     unsigned{card.ports[port]}, unsigned{card.irq});
            }
            say(text);
        }
    }
    say("Boot fwx with /a=BASE and /i=2, 3, 4, 5 or 7: the card's IRQ is sent to that one.\n");
}

bool pciFirstCardBase(uint16_t& base) {
    PciSerialCard cards[kPciCardLimit];
    const uint8_t count = pciSerialCards(cards);
    if (count == 0) {
        say("fwx-pc: no PCI serial card found\n");
        return false;
    }
    char name[32];
    nameCard(name, sizeof name, cards[0]);
    if (cards[0].portCount == 0) {
        char text[120];
        firmware::formatText(text, sizeof text,
                             "fwx-pc: the PCI serial card %s has memory ranges only: the program "
                             "drives a UART through I/O ports\n",
                             name);
        say(text);
        return false;
    }
    base = cards[0].ports[0];
    return true;
}

void pciRouteInstall(uint16_t base, uint8_t programIrq) {
    PciSerialCard cards[kPciCardLimit];
    const uint8_t count = pciSerialCards(cards);
    for (uint8_t i = 0; i < count && !route.active; ++i) {
        for (uint8_t port = 0; port < cards[i].portCount; ++port) {
            if (cards[i].ports[port] == base && cards[i].irq != kNoPciIrq) {
                route.active = true;
                route.card = cards[i];
            }
        }
    }
    if (!route.active) {
        return;
    }
    const PciSerialCard& card = route.card;
    route.line = card.irq;
    route.programIrq = programIrq;
    route.command =
        static_cast<uint16_t>(configRead(card.bus, card.device, card.function, config::kCommand));
    const auto enabled =
        static_cast<uint16_t>((route.command | command::kIoSpace) & ~command::kInterruptDisable);
    if (enabled != route.command) {
        configWrite16(card.bus, card.device, card.function, config::kCommand, enabled);
    }
    const uint16_t edgeLevelPort = kEdgeLevel[route.line / 8];
    const auto levelBit = static_cast<uint8_t>(1u << (route.line & 7));
    route.edgeLevel = inb(edgeLevelPort);
    if ((route.edgeLevel & levelBit) == 0) {
        outb(edgeLevelPort, static_cast<uint8_t>(route.edgeLevel | levelBit));
    }
    if (route.line == route.programIrq) {
        // The card is on the very IRQ the program was told: its own handler takes it, and
        // its own mask holds it.
        route.sameLine = true;
        return;
    }
    setVectorHandler(route.line < 8 ? static_cast<uint8_t>(kMasterVectorBase + route.line)
                                    : static_cast<uint8_t>(kSlaveVectorBase + route.line - 8),
                     routedIrq);
    pciRouteFollow(kMasterMask, inb(kMasterMask));
}

void pciRouteFollow(uint16_t port, uint8_t value) {
    if (route.active && !route.sameLine && port == kMasterMask) {
        setLineMask((value & (1u << route.programIrq)) != 0);
    }
}

void pciRouteRestore() {
    if (!route.active) {
        return;
    }
    route.active = false;
    if (!route.sameLine) {
        setLineMask(true);
    }
    const PciSerialCard& card = route.card;
    outb(kEdgeLevel[route.line / 8], route.edgeLevel);
    configWrite16(card.bus, card.device, card.function, config::kCommand, route.command);
}

}  // namespace barepc
