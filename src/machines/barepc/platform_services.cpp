// The platform procedures that the bare PC carries out directly on the CPU: ports, the
// interrupt flag, the vector table, the key calls and the end of the program.
#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"
#include "machines/barepc/pci_serial.h"
#include "platform/platform.h"

uint8_t portRead(uint16_t port) {
    return barepc::inb(port);
}

void portWrite(uint16_t port, uint8_t value) {
    barepc::outb(port, value);
    barepc::lineReportFollow(port, value);
    barepc::pciRouteFollow(port, value);
}

void interruptsDisable() {
    barepc::cli();
}

void interruptsEnable() {
    barepc::sti();
}

InterruptState interruptsSaveAndDisable() {
    const uint32_t flags = barepc::flags();
    barepc::cli();
    return (flags & barepc::kInterruptFlag) != 0 ? 1 : 0;
}

void interruptsRestore(InterruptState state) {
    if (state != 0) {
        barepc::sti();
    } else {
        barepc::cli();
    }
}

InterruptHandler vectorRead(uint8_t number) {
    return barepc::vectorHandler(number);
}

void vectorWrite(uint8_t number, InterruptHandler handler) {
    barepc::setVectorHandler(number, handler);
}

// As the CPU enters a handler: the flags saved, interrupts off; they come back on return.
void interruptCall(InterruptHandler handler) {
    const uint32_t flags = barepc::flags();
    barepc::cli();
    if (handler != nullptr) {
        handler();
    }
    asm volatile("pushl %0; popfl" : : "r"(flags) : "memory", "cc");
}

void programExit(int16_t code) {
    barepc::machineEnd(static_cast<uint8_t>(code & 0xFF));
}

bool consoleKeyAvailable() {
    return barepc::dosKeyAvailable();
}

uint8_t consoleReadKey() {
    return barepc::dosReadKey();
}
