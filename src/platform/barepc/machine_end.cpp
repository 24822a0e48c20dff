// The end of the machine. Under fwx.debugcon (an emulator under test) the exit code goes out
// as one byte on port 0xEA and the same byte ends the emulator through its exit device at
// 0xF4; the test harness takes the code from port 0xEA only. On a real PC there is nobody to
// hand the code to: the screen says how the run ended and waits for a key, then the PC
// restarts, so a failed run is never a silent reboot loop.
#include "platform/barepc/cpu.h"
#include "platform/barepc/debug_ports.h"
#include "platform/barepc/i8042.h"
#include "platform/barepc/machine.h"
#include "platform/firmware/format.h"
#include "platform/firmware/scan_codes.h"

namespace barepc {

namespace {

constexpr uint8_t kEndAttribute = 0x70;  // black on grey: not the program's own text

void say(const char* text) {
    screenSetAttribute(kEndAttribute);
    screenSetCursor(1, 25);
    screenWriteString(text);
}

// A key pressed (a make code, not a release), read straight from the keyboard controller:
// the vector table may hold anything by now.
void waitForKeystroke() {
    for (;;) {
        if ((inb(i8042::kStatus) & i8042::kOutputBufferFull) != 0 &&
            (inb(i8042::kData) & firmware::scan::kReleaseBit) == 0) {
            return;
        }
    }
}

}  // namespace

void machineEnd(uint8_t code) {
    cli();
    if (debugConsole) {
        outb(kExitCodePort, code);
        outb(kExitDevicePort, code);
        haltForever();
    }
    screenRestoreMode();
    char text[80];
    firmware::formatText(text, sizeof text,
                         " fwx ended with exit code %d. Press a key to restart the PC. ", code);
    i8042::drain();
    say(text);
    waitForKeystroke();
    i8042::resetCpu();
}

}  // namespace barepc
