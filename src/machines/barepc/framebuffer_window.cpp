// A framebuffer above 4 GiB (firmware puts a graphics card's memory there when the PC decodes
// it above 4 GiB), out of reach of the kernel's addresses while paging is off, reached for the
// refusal's screen only: paging with PAE maps the kernel's 32-bit addresses to physical ones
// as wide as the CPU's. The first GiB stays where it is (the kernel, its stack and the cells),
// its first 2 MiB in pages of 4 KiB (the first MiB may have memory types of its own), the rest
// in pages of 2 MiB; so do the third and fourth (the APICs); the second GiB shows the
// framebuffer. This is done once the machine has nothing left to do but say why it ends, and
// paging stays on until the PC restarts: what the program reads and writes during a run is
// never behind a page table.
#include <cstdint>

#include "machines/barepc/cpu_features.h"
#include "machines/barepc/framebuffer_info.h"
#include "machines/barepc/machine.h"

namespace barepc {

namespace {

constexpr uint64_t kPresent = 1u << 0;
constexpr uint64_t kWritable = 1u << 1;
constexpr uint64_t kLargePage = 1u << 7;
constexpr uint32_t kSmallPage = 0x1000;
constexpr uint64_t kLargePageSize = 0x200000;
constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint32_t kEntries = 512;
constexpr uint32_t kWindowGiB = 1;            // the GiB of the kernel's addresses that shows it
constexpr uint32_t kPaeEnable = 1u << 5;      // in CR4
constexpr uint32_t kPagingEnable = 1u << 31;  // in CR0

alignas(kSmallPage) uint64_t directories[4][kEntries];
alignas(kSmallPage) uint64_t firstPages[kEntries];
alignas(32) uint64_t pointers[4];

// CR4 and PAE came with the Pentium: called only once CPUID has named PAE. The code that runs
// on is where it was: the first GiB maps to itself.
__attribute__((noinline)) void laterCpuPagingOn(uint32_t pointerTable) {
    uint32_t value = 0;
    asm volatile("movl %%cr4, %0; orl %1, %0; movl %0, %%cr4"
                 : "=&r"(value)
                 : "i"(kPaeEnable)
                 : "memory");
    asm volatile("movl %0, %%cr3" : : "r"(pointerTable) : "memory");
    asm volatile("movl %%cr0, %0; orl %1, %0; movl %0, %%cr0; jmp 1f; 1:"
                 : "=&r"(value)
                 : "i"(kPagingEnable)
                 : "memory");
}

uint32_t addressOf(const void* table) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(table));
}

}  // namespace

void farScreenInstall(const FramebufferInfo& info) {
    const uint64_t first = info.address & ~(kLargePageSize - 1);
    const uint64_t end = info.address + uint64_t{info.pitch} * info.height;
    if ((cpuFeatures() & cpu_feature::kPae) == 0 || end - first > kGiB ||
        end > uint64_t{1} << cpuPhysicalAddressBits()) {
        return;  // nothing to show it through: the cells stay unseen
    }
    for (uint32_t page = 0; page < kEntries; ++page) {
        firstPages[page] = uint64_t{page} * kSmallPage | kPresent | kWritable;
    }
    for (uint32_t gib = 0; gib < 4; ++gib) {
        for (uint32_t entry = 0; entry < kEntries; ++entry) {
            const uint64_t offset = uint64_t{entry} * kLargePageSize;
            if (gib != kWindowGiB) {
                directories[gib][entry] = (gib * kGiB + offset) | kPresent | kWritable | kLargePage;
            } else if (first + offset < end) {
                directories[gib][entry] = (first + offset) | kPresent | kWritable | kLargePage;
            } else {
                directories[gib][entry] = 0;
            }
        }
        pointers[gib] = addressOf(directories[gib]) | kPresent;
    }
    directories[0][0] = addressOf(firstPages) | kPresent | kWritable;
    laterCpuPagingOn(addressOf(pointers));
    const auto window = static_cast<uintptr_t>(kWindowGiB * kGiB + (info.address - first));
    plainScreenInstall(info, reinterpret_cast<volatile uint8_t*>(window));
}

}  // namespace barepc
