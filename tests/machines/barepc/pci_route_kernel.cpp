// The entry point of a test kernel: the first PCI serial card is given the state that the
// machine's routing must change (its 8259 input edge-triggered in the edge/level register, its
// I/O decoding off and its interrupt disabled in the command register), the card's interrupt is
// sent on to IRQ 5 as for /a= with its base and /i=5, and the program ends. Standard output
// says the state as it was made: "found", the configuration mechanism's address of the command
// register (for a look at port 0xCFC after the run), the command and the edge/level registers
// of the master and the slave, in hexadecimal; then how the state stands during the run.
#include <cstdint>

#include "machines/barepc/cpu.h"
#include "machines/barepc/pci_config.h"
#include "machines/barepc/pci_serial.h"
#include "machines/firmware/format.h"
#include "platform/platform.h"
#include "runcontrol/rundriver.h"

namespace {

constexpr uint8_t kCommand = 0x04;
constexpr uint16_t kIoSpace = 0x0001;
constexpr uint16_t kInterruptDisable = 0x0400;
constexpr uint16_t kEdgeLevel[2] = {0x4D0, 0x4D1};

}  // namespace

int fwxMain(int /*argc*/, char** /*argv*/) {
    barepc::PciSerialCard cards[barepc::kPciCardLimit];
    if (barepc::pciSerialCards(cards) == 0 || cards[0].use != barepc::PciCardUse::Usable) {
        stdoutLine("no usable card");
        return 1;
    }
    const barepc::PciSerialCard& card = cards[0];
    const uint16_t port = kEdgeLevel[card.irq / 8];
    const auto bit = static_cast<uint8_t>(1u << (card.irq & 7));
    barepc::outb(port, static_cast<uint8_t>(barepc::inb(port) & ~bit));
    const auto command = static_cast<uint16_t>(
        (barepc::pciConfigRead(card.at, kCommand) & ~uint32_t{kIoSpace}) | kInterruptDisable);
    barepc::pciConfigWrite16(card.at, kCommand, command);

    char text[80];
    firmware::formatText(text, sizeof text, "found %08lX %04X %02X %02X",
                         static_cast<unsigned long>(0x80000000u | uint32_t{card.at.bus} << 16 |
                                                    uint32_t{card.at.device} << 11 |
                                                    uint32_t{card.at.function} << 8 | kCommand),
                         unsigned{command}, unsigned{barepc::inb(kEdgeLevel[0])},
                         unsigned{barepc::inb(kEdgeLevel[1])});
    stdoutLine(text);
    barepc::pciRouteInstall(card.ports[0], 5);
    const auto during = static_cast<uint16_t>(barepc::pciConfigRead(card.at, kCommand));
    stdoutLine((barepc::inb(port) & bit) != 0 ? "level-triggered during the run"
                                              : "still edge-triggered during the run");
    stdoutLine((during & kIoSpace) != 0 && (during & kInterruptDisable) == 0
                   ? "decoding and interrupt on during the run"
                   : "decoding or interrupt still off during the run");
    return 0;
}
