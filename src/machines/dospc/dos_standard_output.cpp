// Standard output under DOS. When handle 1 is the console device, the program's output is
// drawn on the screen as the bare PC draws it (unbuffered, so its order with direct console
// output and with the program's own screen writes holds; DOS's own console driver would keep
// a cursor of its own). Otherwise (a file, a pipe's file, another device) it goes to DOS
// through handle 1 in blocks of 512 bytes, a newline as CR LF as a DOS program's C library
// writes it in text mode, so that `FWX > LOG.TXT` gives a DOS text file.
#include <cstdint>

#include "machines/barepc/machine.h"
#include "machines/dospc/dos_gate.h"
#include "machines/dospc/dos_machine.h"

namespace barepc {

bool debugConsole = false;

void debugConsoleWrite(uint8_t) {}

}  // namespace barepc

namespace dospc {

namespace {

constexpr uint16_t kBlock = 512;
constexpr uint16_t kStandardOutput = 1;
constexpr uint16_t kDeviceInformation = 0x4400;  // IOCTL: DX gets the handle's device word
constexpr uint16_t kWriteHandle = 0x4000;
constexpr uint16_t kIsDevice = 0x0080;
constexpr uint16_t kIsConsoleOutput = 0x0002;

struct OutputState {
    bool console = true;
    uint16_t used = 0;
    uint8_t block[kBlock] = {};
};
OutputState output;

void put(uint8_t byte) {
    if (output.used == kBlock) {
        standardOutputFlush();
    }
    output.block[output.used++] = byte;
}

}  // namespace

void standardOutputInstall() {
    output = OutputState{};
    DosRegisters registers;
    registers.ax = kDeviceInformation;
    registers.bx = kStandardOutput;
    output.console = !dosCall(registers) ||
                     ((registers.dx & kIsDevice) != 0 && (registers.dx & kIsConsoleOutput) != 0);
}

void standardOutputFlush() {
    const DosGate& gate = dosGate();
    uint8_t* transfer = dosTransfer();
    for (uint16_t i = 0; i < output.used; ++i) {
        transfer[i] = output.block[i];
    }
    DosRegisters registers;
    registers.ax = kWriteHandle;
    registers.bx = kStandardOutput;
    registers.cx = output.used;
    registers.ds = gate.segment;
    registers.dx = gate.transferOffset;
    // A full disk or a closed pipe loses the output, as it does for any DOS program that does
    // not look at the count written; the run goes on.
    if (output.used > 0) {
        static_cast<void>(dosCall(registers));
    }
    output.used = 0;
}

}  // namespace dospc

namespace barepc {

void standardOutputWrite(const char* text, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (dospc::output.console) {
            if (byte == '\n') {
                screenTeletype('\r');
            }
            screenTeletype(byte);
        } else {
            if (byte == '\n') {
                dospc::put('\r');
            }
            dospc::put(byte);
        }
    }
}

}  // namespace barepc
