// The end of a run under DOS: standard output flushed, the PC put back as DOS had it, and
// the exit code handed to DOS (function 4Ch), which a batch file sees as ERRORLEVEL. The
// real-mode vector table was never written (the program's vectors are its own table behind
// the IDT), so nothing there needs putting back.
#include "machines/barepc/bios_data_area.h"
#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"
#include "machines/dospc/dos_gate.h"
#include "machines/dospc/dos_machine.h"

namespace dospc {

namespace {

constexpr uint32_t kTicksPerDay = 0x1800B0;

// DOS's clock is the BIOS's tick count, which stood still while the program had the timer.
void advanceDosClock() {
    namespace bda = barepc::bios_data;
    uint32_t ticks = bda::at<uint32_t>(bda::kTickCount) + barepc::bios.tickCount;
    if (ticks >= kTicksPerDay) {
        ticks %= kTicksPerDay;
        bda::at<uint8_t>(bda::kMidnight) = 1;
    }
    bda::at<uint32_t>(bda::kTickCount) = ticks;
}

}  // namespace

void devicesHandBack() {
    barepc::cli();
    barepc::timerInstall();  // the BIOS's rate, 18.2 ticks a second
    advanceDosClock();
    screenRestoreMode();
    uint8_t column = 1;
    uint8_t row = 1;
    barepc::screenCursor(column, row);
    namespace bda = barepc::bios_data;
    bda::at<uint8_t>(bda::kCursorPage0) = static_cast<uint8_t>(column - 1);
    bda::at<uint8_t>(bda::kCursorPage0 + 1) = static_cast<uint8_t>(row - 1);
    barepc::picEndEveryInService();
    barepc::picSetMasks(dosMasterMask(), dosSlaveMask());
}

}  // namespace dospc

namespace barepc {

void machineEnd(uint8_t code) {
    cli();
    dospc::standardOutputFlush();
    dospc::devicesHandBack();
    dospc::dosTerminate(code);
}

}  // namespace barepc
