// CPUID: found by toggling the ID flag, and only then run (it is a Pentium instruction).
#include "machines/barepc/cpu_features.h"

#include "machines/barepc/cpu.h"

namespace barepc {

namespace {

constexpr uint32_t kIdFlag = 1u << 21;  // EFLAGS.ID: toggles only where CPUID exists
constexpr uint32_t kFeatureLeaf = 1;
constexpr uint32_t kHighestExtendedLeaf = 0x80000000u;
constexpr uint32_t kAddressSizeLeaf = 0x80000008u;
constexpr uint32_t kPse36AddressBits = 36;
constexpr uint32_t kLeastAddressBits = 32;

bool hasCpuid() {
    const uint32_t before = flags();
    asm volatile("pushl %0; popfl" : : "r"(before ^ kIdFlag) : "memory", "cc");
    const uint32_t after = flags();
    asm volatile("pushl %0; popfl" : : "r"(before) : "memory", "cc");
    return ((before ^ after) & kIdFlag) != 0;
}

struct CpuidResult {
    uint32_t eax = 0;
    uint32_t edx = 0;
};

// Called only once hasCpuid() has found the instruction.
__attribute__((noinline)) CpuidResult laterCpuId(uint32_t leaf) {
    uint32_t eax = leaf;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
    asm volatile("cpuid" : "+a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx));
    return CpuidResult{eax, edx};
}

}  // namespace

uint32_t cpuFeatures() {
    return hasCpuid() ? laterCpuId(kFeatureLeaf).edx : 0;
}

uint32_t cpuPhysicalAddressBits() {
    if (!hasCpuid()) {
        return kLeastAddressBits;
    }
    if (laterCpuId(kHighestExtendedLeaf).eax < kAddressSizeLeaf) {
        return (laterCpuId(kFeatureLeaf).edx & cpu_feature::kPse36) != 0 ? kPse36AddressBits
                                                                         : kLeastAddressBits;
    }
    return laterCpuId(kAddressSizeLeaf).eax & 0xFF;
}

}  // namespace barepc
