// The end of the machine. Under fwx.debugcon (an emulator under test) the exit code goes out
// as one byte on port 0xEA and the same byte ends the emulator through its exit device at
// 0xF4; the test harness takes the code from port 0xEA only. On a real PC there is nobody to
// hand the code to (and no exit device, whatever the boot words say): the screen says how
// the run ended and waits for a key, then the PC restarts, so a failed run is never a silent
// reboot loop. Without a keyboard controller the PC restarts after some ten seconds.
#include "machines/barepc/cpu.h"
#include "machines/barepc/debug_ports.h"
#include "machines/barepc/i8042.h"
#include "machines/barepc/machine.h"
#include "machines/barepc/pci_serial.h"
#include "machines/firmware/format.h"
#include "machines/firmware/scan_codes.h"
#include "platform/text_codes.h"

namespace barepc {

namespace {

// Black on grey: not the program's own text.
constexpr uint8_t kEndAttribute = text_attribute::of(text_attribute::kBlack, text_attribute::kGrey);

void say(const char* text) {
    screenSetAttribute(kEndAttribute);
    screenSetCursor(1, 25);
    screenWriteString(text);
}

// A key pressed (a make code, not a release, not a mouse's byte), read straight from the
// keyboard controller: the vector table may hold anything by now. Without a controller, some
// ten seconds of its status reads.
void waitForKeystroke() {
    if (!i8042::present()) {
        for (uint32_t i = 0; i < 100; ++i) {
            for (uint32_t polls = 0; polls < i8042::kPatience; ++polls) {
                static_cast<void>(inb(i8042::kStatus));
            }
        }
        return;
    }
    for (;;) {
        const uint8_t status = inb(i8042::kStatus);
        if ((status & i8042::kOutputBufferFull) != 0 &&
            (inb(i8042::kData) & firmware::scan::kReleaseBit) == 0 &&
            (status & i8042::kAuxiliaryData) == 0) {
            return;
        }
    }
}

}  // namespace

void machineEnd(uint8_t code) {
    cli();
    pciRouteRestore();
    localApicRestore();
    screenRestoreMode();
    char text[80];
    firmware::formatText(text, sizeof text,
                         i8042::present()
                             ? " fwx ended with exit code %d. Press a key to restart the PC. "
                             : " fwx ended with exit code %d. The PC restarts in 10 s. ",
                         code);
    i8042::drain();
    say(text);
    if (debugConsole) {
        // An emulator's exit device ends it here; a PC goes on as without the word. The
        // screen is whole by then, for a harness that reads it after the exit code.
        outb(kExitCodePort, code);
        outb(kExitDevicePort, code);
    }
    waitForKeystroke();
    i8042::resetCpu();
}

}  // namespace barepc
