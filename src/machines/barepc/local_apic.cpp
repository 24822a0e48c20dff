// The local APIC as the firmware leaves it. A PC whose firmware works in APIC mode (most UEFI
// firmware does) may leave the local APIC enabled with its LINT0 input, where the 8259's
// output arrives, masked: then no IRQ of the 8259 reaches the CPU. Where that is so, LINT0 is
// set to ExtINT (the 8259 gives the vector, as in a PC without an APIC) and, if the APIC was
// software-disabled (which masks every LVT entry), it is enabled with its spurious vector at
// 0xFF; both are put back at the end. The I/O APIC's pins are masked meanwhile (see
// io_apic.cpp). A CPU older than the Pentium has no CPUID instruction and no local APIC: the
// instructions of later CPUs run only after CPUID has been found and has named the APIC and
// the model-specific registers.
#include <cstdint>

#include "machines/barepc/cpu_features.h"
#include "machines/barepc/pci_serial.h"

namespace barepc {

namespace {

constexpr uint32_t kApicBaseMsr = 0x1B;
constexpr uint32_t kApicGlobalEnable = 1u << 11;
constexpr uint32_t kApicBaseMask = 0xFFFFF000u;

namespace apic {
constexpr uint32_t kSpuriousVector = 0xF0;
constexpr uint32_t kLint0 = 0x350;
constexpr uint32_t kSoftwareEnable = 1u << 8;
constexpr uint32_t kMasked = 1u << 16;
constexpr uint32_t kModeMask = 7u << 8;
constexpr uint32_t kExtInt = 7u << 8;
constexpr uint32_t kSpuriousAt0xFF = 0xFF;
}  // namespace apic

struct ApicState {
    volatile uint32_t* base = nullptr;  // null: nothing changed
    uint32_t spurious = 0;
    uint32_t lint0 = 0;
};
ApicState saved;

// RDMSR is a Pentium instruction: called only once CPUID has named it.
__attribute__((noinline)) uint32_t laterCpuReadMsr(uint32_t msr) {
    uint32_t low = 0;
    uint32_t high = 0;
    asm volatile("rdmsr" : "=a"(low), "=d"(high) : "c"(msr));
    return low;
}

volatile uint32_t& reg(volatile uint32_t* base, uint32_t offset) {
    return base[offset / 4];
}

}  // namespace

void localApicPassThrough() {
    const uint32_t features = cpuFeatures();
    if ((features & cpu_feature::kApic) == 0 || (features & cpu_feature::kMsr) == 0) {
        return;
    }
    const uint32_t apicBase = laterCpuReadMsr(kApicBaseMsr);
    if ((apicBase & kApicGlobalEnable) == 0) {
        return;  // disabled as a whole: the 8259 reaches the CPU directly, the I/O APIC nothing
    }
    ioApicMaskPins();
    auto* const base = reinterpret_cast<volatile uint32_t*>(apicBase & kApicBaseMask);
    const uint32_t spurious = reg(base, apic::kSpuriousVector);
    const uint32_t lint0 = reg(base, apic::kLint0);
    const bool enabled = (spurious & apic::kSoftwareEnable) != 0;
    if (enabled && (lint0 & apic::kMasked) == 0 && (lint0 & apic::kModeMask) == apic::kExtInt) {
        return;
    }
    saved = ApicState{base, spurious, lint0};
    if (!enabled) {
        reg(base, apic::kSpuriousVector) = apic::kSoftwareEnable | apic::kSpuriousAt0xFF;
    }
    reg(base, apic::kLint0) = apic::kExtInt;
}

void localApicRestore() {
    ioApicRestore();
    if (saved.base == nullptr) {
        return;
    }
    reg(saved.base, apic::kLint0) = saved.lint0;
    reg(saved.base, apic::kSpuriousVector) = saved.spurious;
    saved.base = nullptr;
}

}  // namespace barepc
