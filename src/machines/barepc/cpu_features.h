// What the CPU says of itself through CPUID, on a CPU that has the instruction (a Pentium or
// later, and late 486s); a CPU without it has none of the features asked for here.
#pragma once

#include <cstdint>

namespace barepc {

// Bits of CPUID leaf 1's EDX.
namespace cpu_feature {
inline constexpr uint32_t kPae = 1u << 6;     // paging with 64-bit entries, 36 bits or more
inline constexpr uint32_t kMsr = 1u << 5;     // RDMSR and WRMSR
inline constexpr uint32_t kApic = 1u << 9;    // a local APIC
inline constexpr uint32_t kPse36 = 1u << 17;  // 36-bit addresses in large pages
}  // namespace cpu_feature

// The feature bits of CPUID leaf 1 (EDX); 0 without CPUID.
uint32_t cpuFeatures();

// How many bits wide a physical address is: what CPUID's leaf 0x80000008 says; where it has no
// such leaf, 36 on a CPU with PSE-36, else 32 (the least a CPU has, and all QEMU gives a 32-bit
// CPU without PSE-36, PAE or not).
uint32_t cpuPhysicalAddressBits();

}  // namespace barepc
