// The I/O APIC as the firmware leaves it. A PC with an I/O APIC wires each ISA interrupt and
// each PCI interrupt to one of its pins as well as to the 8259s; the kernel takes interrupts
// through the 8259s alone (the local APIC's LINT0 in ExtINT mode, see local_apic.cpp). Firmware
// may leave pins unmasked: pin 0 in ExtINT mode as its path for the 8259 (virtual wire mode
// through the I/O APIC, which the local APIC's LINT0 duplicates once it is passed through), or
// a card's pin sent to a vector of its choosing, which would reach the program's table beside
// the 8259's delivery and wait for an end of interrupt at the local APIC that never comes. So
// every pin found unmasked is masked for the run and unmasked again at the end. The I/O APIC
// is looked for at its usual address, 0xFEC00000, where chipsets put the first one; it is
// taken to be there only when its version register reads as an I/O APIC's.
#include <cstdint>

#include "machines/barepc/pci_serial.h"

namespace barepc {

namespace {

volatile uint32_t* const kSelect = reinterpret_cast<volatile uint32_t*>(0xFEC00000u);
volatile uint32_t* const kWindow = reinterpret_cast<volatile uint32_t*>(0xFEC00010u);

constexpr uint8_t kVersionRegister = 0x01;   // version, and the highest pin in bits 16 to 23
constexpr uint8_t kFirstRedirection = 0x10;  // two registers a pin, the low one first
constexpr uint32_t kMasked = 1u << 16;
constexpr uint8_t kFirstVersion = 0x10;  // versions 0x1X and 0x2X are I/O APICs'
constexpr uint8_t kLastVersion = 0x2F;
constexpr uint32_t kPinLimit = 240;  // the redirection registers end at 0xFF

// The pins masked for the run, one bit a pin.
uint32_t maskedForRun[kPinLimit / 32] = {};
uint32_t pinCount = 0;

uint32_t readRegister(uint8_t index) {
    *kSelect = index;
    return *kWindow;
}

void writeRegister(uint8_t index, uint32_t value) {
    *kSelect = index;
    *kWindow = value;
}

uint8_t lowRegister(uint32_t pin) {
    return static_cast<uint8_t>(kFirstRedirection + pin * 2);
}

}  // namespace

void ioApicMaskPins() {
    const uint32_t version = readRegister(kVersionRegister);
    const uint32_t pins = ((version >> 16) & 0xFF) + 1;
    if ((version & 0xFF) < kFirstVersion || (version & 0xFF) > kLastVersion || pins > kPinLimit) {
        return;  // no I/O APIC answers there
    }
    pinCount = pins;
    for (uint32_t pin = 0; pin < pinCount; ++pin) {
        const uint32_t low = readRegister(lowRegister(pin));
        if ((low & kMasked) == 0) {
            writeRegister(lowRegister(pin), low | kMasked);
            maskedForRun[pin / 32] |= 1u << (pin % 32);
        }
    }
}

void ioApicRestore() {
    for (uint32_t pin = 0; pin < pinCount; ++pin) {
        if ((maskedForRun[pin / 32] & (1u << (pin % 32))) != 0) {
            writeRegister(lowRegister(pin), readRegister(lowRegister(pin)) & ~kMasked);
        }
    }
    for (uint32_t& word : maskedForRun) {
        word = 0;
    }
    pinCount = 0;
}

}  // namespace barepc
