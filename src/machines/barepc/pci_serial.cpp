// PCI serial cards, listed, chosen, and their interrupt sent on. A card's interrupt is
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

namespace config {
constexpr uint8_t kCommand = 0x04;
}  // namespace config
namespace command {
constexpr uint16_t kIoSpace = 0x0001;
constexpr uint16_t kInterruptDisable = 0x0400;
}  // namespace command

constexpr uint16_t kEdgeLevel[2] = {0x4D0, 0x4D1};
constexpr uint16_t kMasterMask = pic::kMaskPort;
constexpr uint16_t kSlaveMask = 0xA1;
// Where the machine's own line about a card stands, above the notices of the keyboard (24)
// and of a missing UART (25).
constexpr uint8_t kNoticeRow = 23;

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

namespace {

void say(const char* text) {
    standardOutputWrite(text, static_cast<uint32_t>(__builtin_strlen(text)));
}

void nameCard(char* text, uint32_t size, const PciSerialCard& card) {
    firmware::formatText(text, size, "%02X:%02X.%X %04X:%04X", unsigned{card.at.bus},
                         unsigned{card.at.device}, unsigned{card.at.function},
                         unsigned{card.vendor}, unsigned{card.deviceId});
}

// Why the program cannot drive `card`, in a few words.
void whyUnusable(char* text, uint32_t size, const PciSerialCard& card) {
    switch (card.use) {
        case PciCardUse::MemoryOnly:
            firmware::formatText(text, size, "memory ranges only");
            return;
        case PciCardUse::NoInterruptPin:
            firmware::formatText(text, size, "no interrupt pin");
            return;
        case PciCardUse::NoInterruptLine:
        case PciCardUse::Usable:
            firmware::formatText(text, size, "no IRQ routed (interrupt line 0x%02X)",
                                 unsigned{card.interruptLine});
            return;
    }
}

// The refusal of fwx.pci for a card it cannot use, on standard output.
void refuseCard(const PciSerialCard& card) {
    char name[32];
    nameCard(name, sizeof name, card);
    char why[48];
    whyUnusable(why, sizeof why, card);
    char text[160];
    firmware::formatText(
        text, sizeof text, "fwx-pc: the PCI serial card %s has %s: %s\n", name, why,
        card.use == PciCardUse::MemoryOnly ? "the program drives a UART through I/O ports"
                                           : "the program needs the UART's interrupt");
    say(text);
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
    char why[48];
    char text[100];
    for (uint8_t i = 0; i < count; ++i) {
        const PciSerialCard& card = cards[i];
        nameCard(name, sizeof name, card);
        whyUnusable(why, sizeof why, card);
        if (card.use == PciCardUse::MemoryOnly) {
            firmware::formatText(text, sizeof text, "  %s  %s: not usable\n", name, why);
            say(text);
            continue;
        }
        for (uint8_t port = 0; port < card.portCount; ++port) {
            if (card.use == PciCardUse::Usable) {
                firmware::formatText(text, sizeof text, "  %s  /a=%X  IRQ %u\n", name,
                                     unsigned{card.ports[port]}, unsigned{card.irq});
            } else {
                firmware::formatText(text, sizeof text, "  %s  /a=%X  %s: not usable\n", name,
                                     unsigned{card.ports[port]}, why);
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
    uint8_t chosen = 0;
    while (chosen < count && cards[chosen].use != PciCardUse::Usable) {
        ++chosen;
    }
    if (chosen == count) {
        for (uint8_t i = 0; i < count; ++i) {
            refuseCard(cards[i]);
        }
        return false;
    }
    base = cards[chosen].ports[0];
    if (chosen > 0) {
        // What was passed over is said where the operator sees it before the question.
        char text[96];
        if (chosen == 1) {
            char name[32];
            nameCard(name, sizeof name, cards[0]);
            char why[48];
            whyUnusable(why, sizeof why, cards[0]);
            firmware::formatText(text, sizeof text, "fwx-pc: fwx.pci skips %s: %s", name, why);
        } else {
            firmware::formatText(text, sizeof text,
                                 "fwx-pc: fwx.pci skips %u PCI serial cards it cannot use (see "
                                 "fwx.pcilist)",
                                 unsigned{chosen});
        }
        screenNotice(kNoticeRow, text);
    }
    return true;
}

void pciRouteInstall(uint16_t base, uint8_t programIrq) {
    PciSerialCard cards[kPciCardLimit];
    const uint8_t count = pciSerialCards(cards);
    const PciSerialCard* chosen = nullptr;
    for (uint8_t i = 0; i < count && chosen == nullptr; ++i) {
        for (uint8_t port = 0; port < cards[i].portCount; ++port) {
            if (cards[i].ports[port] == base) {
                chosen = &cards[i];
            }
        }
    }
    if (chosen == nullptr) {
        return;
    }
    if (chosen->use != PciCardUse::Usable) {
        // As for a missing UART: the operator still gets the question, and can answer N.
        char name[32];
        nameCard(name, sizeof name, *chosen);
        char why[48];
        whyUnusable(why, sizeof why, *chosen);
        char text[160];
        firmware::formatText(text, sizeof text, "fwx-pc: PCI serial card %s: %s", name, why);
        screenNotice(kNoticeRow, text);
        return;
    }
    route.active = true;
    route.card = *chosen;
    const PciSerialCard& card = route.card;
    route.line = card.irq;
    route.programIrq = programIrq;
    route.command = static_cast<uint16_t>(pciConfigRead(card.at, config::kCommand));
    const auto enabled =
        static_cast<uint16_t>((route.command | command::kIoSpace) & ~command::kInterruptDisable);
    if (enabled != route.command) {
        pciConfigWrite16(card.at, config::kCommand, enabled);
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
    pciConfigWrite16(card.at, config::kCommand, route.command);
}

}  // namespace barepc
