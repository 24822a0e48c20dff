// DOS as the program sees it on the bare PC: the break flag and hook, the console calls that
// look for Ctrl-C and Ctrl-Break, and the key calls over the BIOS key buffer. The break rules
// are both PCs' (machines/firmware/dos_break.h).
#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"
#include "machines/firmware/dos_break.h"

namespace barepc {

namespace {

firmware::DosBreak dosBreak;

// Interrupts off for a look at what the keyboard handler fills, then back as they were.
class KeyboardQuiet {
  public:
    KeyboardQuiet() : saved_(flags()) { cli(); }
    ~KeyboardQuiet() {
        if ((saved_ & kInterruptFlag) != 0) {
            sti();
        }
    }
    KeyboardQuiet(const KeyboardQuiet&) = delete;
    KeyboardQuiet& operator=(const KeyboardQuiet&) = delete;

  private:
    uint32_t saved_;
};

bool takeBreak() {
    const KeyboardQuiet quiet;
    return firmware::takeBreak(bios.breakSeen, bios.typeAhead);
}

}  // namespace

void dosCheckBreak(bool consoleCall) {
    if (firmware::breakEndsProgram(dosBreak, consoleCall, takeBreak)) {
        machineEnd(firmware::kBreakExitCode);
    }
}

bool dosKeyAvailable() {
    dosCheckBreak(true);
    const KeyboardQuiet quiet;
    return !bios.typeAhead.empty();
}

uint8_t dosReadKey() {
    for (;;) {
        dosCheckBreak(true);
        const uint32_t saved = flags();
        cli();
        if (!bios.typeAhead.empty()) {
            const uint16_t word = bios.typeAhead.front();
            bios.typeAhead.pop();
            if ((saved & kInterruptFlag) != 0) {
                sti();
            }
            return static_cast<uint8_t>(word & 0xFF);
        }
        // The BIOS waits for a key with interrupts on, whatever the caller had.
        waitForInterrupt();
        if ((saved & kInterruptFlag) == 0) {
            cli();
        }
    }
}

}  // namespace barepc

void dosSetBreakFlag(bool on) {
    barepc::dosBreak.flag = on;
}

void dosSetCtrlBreakHook(CtrlBreakHook newHook) {
    barepc::dosBreak.hook = newHook;
}
