// The entry point of a test kernel: I/O APIC pins left unmasked as firmware may leave them
// (pin 0 in ExtINT mode, the 8259's path in virtual wire mode; pin 16, where a PCI card's
// interrupt arrives, sent to a vector of the firmware's own) are masked by the machine's
// pass-through, the 8259's timer ticks still arrive, and the machine's restore unmasks them as
// they were. One line on standard output for each.
#include <cstdint>

#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"
#include "machines/barepc/pci_serial.h"
#include "platform/platform.h"
#include "runcontrol/rundriver.h"
#include "tick_probe.h"

namespace {

using barepctest::ticksArrive;

// Where QEMU's PC has its I/O APIC.
volatile uint32_t* const kSelect = reinterpret_cast<volatile uint32_t*>(0xFEC00000);
volatile uint32_t* const kWindow = reinterpret_cast<volatile uint32_t*>(0xFEC00010);
constexpr uint32_t kMasked = 1u << 16;
constexpr uint32_t kExtIntPin0 = 0x00000700;  // ExtINT, edge, active high
constexpr uint32_t kPciPin16 = 0x0000A041;    // fixed, level, active low, vector 0x41

uint32_t pin(uint32_t number) {
    *kSelect = 0x10 + number * 2;
    return *kWindow;
}

void setPin(uint32_t number, uint32_t low) {
    *kSelect = 0x10 + number * 2;
    *kWindow = low;
}

}  // namespace

int fwxMain(int /*argc*/, char** /*argv*/) {
    stdoutLine((pin(0) & kMasked) != 0 && (pin(16) & kMasked) != 0
                   ? "pins 0 and 16 masked as the firmware left them"
                   : "pins 0 or 16 unmasked at the start");
    barepc::cli();
    setPin(0, kExtIntPin0);
    setPin(16, kPciPin16);
    barepc::localApicPassThrough();
    barepc::sti();
    stdoutLine(pin(0) == (kExtIntPin0 | kMasked) && pin(16) == (kPciPin16 | kMasked)
                   ? "pins 0 and 16 masked for the run"
                   : "pins 0 or 16 left as they were");
    stdoutLine(ticksArrive() ? "ticks through the 8259" : "no ticks");
    barepc::cli();
    barepc::localApicRestore();
    stdoutLine(pin(0) == kExtIntPin0 && pin(16) == kPciPin16 ? "pins 0 and 16 unmasked again"
                                                             : "pins 0 or 16 not as they were");
    setPin(0, kMasked);
    setPin(16, kMasked);
    barepc::sti();
    return 0;
}
