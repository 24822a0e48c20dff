// The entry point of a test kernel: the interrupt line of the PCI serial cards the firmware
// routed is overwritten as firmware that routed nothing leaves it (0xFF on the first card, then
// 0 on the second too), and what the machine then lists, what fwx.pci takes and the notices
// it leaves on the screen's row 23 go to standard output. The lines are put back at the end.
#include <cstdint>

#include "machines/barepc/pci_config.h"
#include "machines/barepc/pci_serial.h"
#include "machines/firmware/format.h"
#include "platform/platform.h"
#include "runcontrol/rundriver.h"

namespace {

constexpr uint8_t kInterruptLine = 0x3C;  // the pin in the byte after it, read-only

void setLine(barepc::PciFunction at, uint8_t line) {
    const uint32_t word = barepc::pciConfigRead(at, kInterruptLine);
    barepc::pciConfigWrite16(at, kInterruptLine, static_cast<uint16_t>((word & 0xFF00u) | line));
}

// The notice row of the VGA text page, blanks at the end dropped; cleared after.
void sayNoticeRow() {
    auto* const cells = reinterpret_cast<volatile uint16_t*>(0xB8000) + 22 * 80;
    char text[81];
    uint32_t length = 0;
    for (uint32_t column = 0; column < 80; ++column) {
        text[column] = static_cast<char>(cells[column] & 0xFF);
        if (text[column] != ' ' && text[column] != '\0') {
            length = column + 1;
        }
        cells[column] = 0x0720;
    }
    text[length] = '\0';
    stdoutLine(length == 0 ? "(no notice)" : text);
}

}  // namespace

int fwxMain(int /*argc*/, char** /*argv*/) {
    barepc::PciSerialCard cards[barepc::kPciCardLimit];
    if (barepc::pciSerialCards(cards) != 2) {
        stdoutLine("not the two cards");
        return 1;
    }
    char text[40];
    uint16_t base = 0;
    setLine(cards[0].at, 0xFF);
    barepc::pciSerialList();
    if (barepc::pciFirstCardBase(base)) {
        firmware::formatText(text, sizeof text, "fwx.pci takes %X", unsigned{base});
        stdoutLine(text);
    }
    sayNoticeRow();
    barepc::pciRouteInstall(cards[0].ports[0], 5);
    sayNoticeRow();
    setLine(cards[1].at, 0);
    if (!barepc::pciFirstCardBase(base)) {
        stdoutLine("fwx.pci refused");
    }
    sayNoticeRow();
    setLine(cards[0].at, cards[0].interruptLine);
    setLine(cards[1].at, cards[1].interruptLine);
    return 0;
}
