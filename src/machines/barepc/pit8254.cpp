// Channel 0 of the 8254 at the rate the BIOS leaves: a divisor of 0 (65536) of 1193182 Hz,
// about 18.2 interrupts a second on IRQ 0.
#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"

namespace barepc {

namespace {
constexpr uint16_t kChannel0 = 0x40;
constexpr uint16_t kControl = 0x43;
// Channel 0, low byte then high byte, mode 3 (square wave), binary.
constexpr uint8_t kChannel0SquareWave = 0x36;
}  // namespace

void timerInstall() {
    outb(kControl, kChannel0SquareWave);
    outb(kChannel0, 0x00);
    outb(kChannel0, 0x00);
}

}  // namespace barepc
