// The IDT and the dispatcher behind it. IDT vectors 0 to 31 are the CPU's exceptions; 0x20 to
// 0x2F are the 8259 pair's IRQs, sent to the program's table at 8 + IRQ and 0x70 + IRQ - 8.
// Nothing raises the other vectors (no software interrupts are issued); should one come, it
// is counted and ignored.
#include <cstdint>

#include "machines/barepc/cpu.h"
#include "machines/barepc/interrupt_frame.h"
#include "machines/barepc/machine.h"

extern "C" char interruptStubs[];

namespace barepc {

namespace {

constexpr uint32_t kStubSize = 16;
constexpr uint16_t kCodeSelector = 0x08;
constexpr uint8_t kInterruptGate = 0x8E;  // present, ring 0, 32-bit interrupt gate: IF cleared
constexpr uint8_t kIdtMasterBase = 0x20;
constexpr uint8_t kIdtSlaveBase = 0x28;
constexpr uint8_t kSpuriousIrq = 7;

struct IdtEntry {
    uint16_t offsetLow;
    uint16_t selector;
    uint8_t zero;
    uint8_t type;
    uint16_t offsetHigh;
};
static_assert(sizeof(IdtEntry) == 8);

struct __attribute__((packed)) IdtPointer {
    uint16_t limit;
    uint32_t base;
};

IdtEntry idt[256];
InterruptHandler vectorTable[256];
uint32_t strayVectors = 0;

void callHandler(uint8_t number) {
    const InterruptHandler handler = vectorTable[number];
    if (handler != nullptr) {
        handler();
    }
}

}  // namespace

void interruptsInstall() {
    const auto stubs = reinterpret_cast<uint32_t>(interruptStubs);
    for (uint32_t vector = 0; vector < 256; ++vector) {
        const uint32_t address = stubs + vector * kStubSize;
        idt[vector] = IdtEntry{static_cast<uint16_t>(address & 0xFFFF), kCodeSelector, 0,
                               kInterruptGate, static_cast<uint16_t>(address >> 16)};
    }
    const IdtPointer pointer{sizeof idt - 1, reinterpret_cast<uint32_t>(idt)};
    asm volatile("lidt %0" : : "m"(pointer) : "memory");

    for (uint8_t irq = 0; irq < 8; ++irq) {
        vectorTable[kMasterVectorBase + irq] = biosUnexpectedMasterIrq;
        vectorTable[kSlaveVectorBase + irq] = biosUnexpectedSlaveIrq;
    }
    vectorTable[kTimerVector] = biosTimerHandler;
    vectorTable[kKeyboardVector] = biosKeyboardHandler;
    vectorTable[kUserTickVector] = biosUserTickHandler;
    vectorTable[kSlaveVectorBase + 1] = biosCascadeIrq;
}

InterruptHandler vectorHandler(uint8_t number) {
    return vectorTable[number];
}

void setVectorHandler(uint8_t number, InterruptHandler handler) {
    vectorTable[number] = handler;
}

}  // namespace barepc

extern "C" void interruptDispatch(barepc::InterruptFrame* frame) {
    using namespace barepc;
    const uint32_t vector = frame->vector;
    if (vector < kCpuExceptions) {
        cpuException(*frame);
    }
    if (vector >= kIdtMasterBase && vector < kIdtMasterBase + 8) {
        const auto irq = static_cast<uint8_t>(vector - kIdtMasterBase);
        // A request that went away before the CPU acknowledged it shows as IRQ 7 with nothing
        // in service: no handler runs and no EOI is owed.
        if (irq == kSpuriousIrq && !picIrq7InService(false)) {
            return;
        }
        callHandler(static_cast<uint8_t>(kMasterVectorBase + irq));
        return;
    }
    if (vector >= kIdtSlaveBase && vector < kIdtSlaveBase + 8) {
        const auto irq = static_cast<uint8_t>(vector - kIdtSlaveBase);
        // A spurious IRQ 15 still put the cascade line in service on the master.
        if (irq == kSpuriousIrq && !picIrq7InService(true)) {
            picEndOfInterrupt(false);
            return;
        }
        callHandler(static_cast<uint8_t>(kSlaveVectorBase + irq));
        return;
    }
    ++strayVectors;
}
