// DOS as the program sees it on the bare PC: the break flag and hook, the console calls that
// look for Ctrl-C and Ctrl-Break, and the key calls over the BIOS key buffer. As on the PC,
// a Ctrl-C or Ctrl-Break word at the head of the buffer is removed and the hook called; a hook
// that returns 0, or none, ends the program with exit code 0x23; the hook's own console calls
// do not look again.
#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"

namespace barepc {

namespace {

constexpr uint8_t kBreakExitCode = 0x23;

bool breakFlag = true;
CtrlBreakHook hook = nullptr;
bool inHook = false;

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
    bool broken = bios.breakSeen;
    if (firmware::takeBreakWord(bios.typeAhead)) {
        broken = true;
    }
    bios.breakSeen = false;
    return broken;
}

}  // namespace

void dosCheckBreak(bool consoleCall) {
    if ((!consoleCall && !breakFlag) || inHook) {
        return;
    }
    if (!takeBreak()) {
        return;
    }
    if (hook == nullptr) {
        machineEnd(kBreakExitCode);
    }
    inHook = true;
    const int goOn = hook();
    inHook = false;
    if (goOn == 0) {
        machineEnd(kBreakExitCode);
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
    barepc::breakFlag = on;
}

void dosSetCtrlBreakHook(CtrlBreakHook newHook) {
    barepc::hook = newHook;
}
