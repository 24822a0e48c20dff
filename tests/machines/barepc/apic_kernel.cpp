// The entry point of a test kernel: the local APIC's LINT0 masked, as some firmware leaves it,
// holds the 8259's timer ticks back; the machine's pass-through lets them in again, and its
// restore masks LINT0 as it was found. One line on standard output for each.
#include <cstdint>

#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"
#include "machines/barepc/pci_serial.h"
#include "platform/platform.h"
#include "runcontrol/rundriver.h"
#include "tick_probe.h"

namespace {

using barepctest::ticksArrive;

// Where QEMU's PC has its local APIC (the firmware leaves the default base).
volatile uint32_t* const kLint0 = reinterpret_cast<volatile uint32_t*>(0xFEE00350);
constexpr uint32_t kMasked = 1u << 16;

}  // namespace

int fwxMain(int /*argc*/, char** /*argv*/) {
    stdoutLine(ticksArrive() ? "ticks as the firmware left it" : "no ticks at the start");
    *kLint0 = *kLint0 | kMasked;
    stdoutLine(ticksArrive() ? "ticks with LINT0 masked" : "no ticks with LINT0 masked");
    barepc::localApicPassThrough();
    stdoutLine(ticksArrive() ? "ticks after the pass-through" : "no ticks after the pass-through");
    barepc::localApicRestore();
    stdoutLine((*kLint0 & kMasked) != 0 ? "LINT0 masked again" : "LINT0 left unmasked");
    *kLint0 = *kLint0 & ~kMasked;
    return 0;
}
