// The bare PC: the program's platform on the hardware itself, booted by a multiboot loader
// with no operating system. This header is the machine's inside, shared by its files; the
// program sees only platform/platform.h.
//
// Principles of operation:
// - The program's vector table holds 256 handlers in the PC's numbering (8 + IRQ for the
//   master 8259, 0x70 + IRQ - 8 for the slave, 9 keyboard, 0x1C tick hook). The CPU's IDT
//   sends every interrupt to one dispatcher, which calls the table's handler; the 8259 pair is
//   moved to IDT vectors 0x20 to 0x2F, clear of the CPU exceptions, while its mask and EOI
//   ports keep their PC meaning, so the program's own port accesses work unchanged.
// - Handlers run with the interrupt flag clear and never nest, as on the PC.
// - What a BIOS and DOS would give (timer and keyboard handlers, the key buffer, break flag
//   and hook, direct console, standard output, text files, exit) is done here, in the
//   foreground, with interrupts off around every touch of what a handler also touches.
#pragma once

#include <cstdint>

#include "machines/firmware/type_ahead.h"
#include "platform/pc_hardware.h"
#include "platform/platform.h"

namespace barepc {

// Interrupts.

inline constexpr uint8_t kTimerVector = vectors::kTimer;
inline constexpr uint8_t kKeyboardVector = vectors::kKeyboard;
inline constexpr uint8_t kUserTickVector = vectors::kUserTick;
inline constexpr uint8_t kMasterVectorBase = pic::kVectorBase;    // the PC's numbering
inline constexpr uint8_t kCascadeVector = kMasterVectorBase + 2;  // where IRQ 9 goes on, as IRQ 2
inline constexpr uint8_t kSlaveVectorBase = 0x70;

// Fills the IDT with the stubs, loads it, fills the vector table with the BIOS handlers.
void interruptsInstall();
// The handler in vector `number` of the program's table.
InterruptHandler vectorHandler(uint8_t number);
void setVectorHandler(uint8_t number, InterruptHandler handler);

// The 8259 pair and the 8254.

// Initialises both 8259s with their vectors at 0x20 and 0x28, IRQ 0, 1, 2 and 9 unmasked.
void picInstall();
// The masks a BIOS leaves: IRQ 0, 1 and 2 on the master and IRQ 9 on the slave unmasked.
void picSetBiosMasks();
// Sets, or reads, the mask registers of the master and the slave.
void picSetMasks(uint8_t master, uint8_t slave);
uint8_t picMasterMask();
uint8_t picSlaveMask();
// Ends every IRQ still in service, on the slave and then on the master (a run that ends
// inside a handler leaves one there, which would hold every IRQ of lower priority).
void picEndEveryInService();
// A non-specific end of interrupt to the master (`slave` true: to the slave first).
void picEndOfInterrupt(bool slave);
// A non-specific end of interrupt to the slave alone.
void picSlaveEndOfInterrupt();
// True when IRQ 7 of the master (`slave` false) or of the slave is really in service, false
// for a spurious request.
bool picIrq7InService(bool slave);
// Channel 0 at the power-on rate: divisor 65536, 18.2 interrupts a second.
void timerInstall();

// BIOS.

struct BiosData {
    uint32_t tickCount = 0;
    firmware::TypeAheadBuffer typeAhead;
    bool breakSeen = false;
    uint32_t keysDropped = 0;
    uint32_t unexpectedInterrupts = 0;
    bool keyboardMissing = false;  // no keyboard controller answered at the start
};
extern BiosData bios;

void biosTimerHandler();
void biosKeyboardHandler();
void biosUserTickHandler();
void biosUnexpectedMasterIrq();
void biosUnexpectedSlaveIrq();
void biosCascadeIrq();
// Empties the keyboard controller's output buffer and resets the shift states.
void keyboardInstall();

// DOS.

// The check at the start of a DOS call (see machines/pc/dos.h for the PC's rule).
void dosCheckBreak(bool consoleCall);
bool dosKeyAvailable();
uint8_t dosReadKey();

// The text screen.

void screenInstall();
// Draws cell `index` (0 at the top left, row by row) holding `cell` (the attribute in the high
// byte, the character in the low one), with the cursor over it when `cursor` is true.
using CellPainter = void (*)(uint16_t index, uint16_t cell, bool cursor);
// From now on the cells are kept in memory rather than in VGA text memory, and every cell
// that changes, and the cursor, is drawn by `painter` (null: by nobody, a screen nobody sees).
// The CRT controller is then left alone. Called before screenInstall.
void screenDrawWith(CellPainter painter);
struct FramebufferInfo;
// Draws the screen on the framebuffer `info` names (of ScreenKind::Drawn) from now on: the
// framebuffer is cleared to black and screenDrawWith is called. Before screenInstall.
void drawnScreenInstall(const FramebufferInfo& info);
// Draws the screen in two pixel values, light and dark (see drawn_screen.cpp), on a framebuffer
// whose colours it cannot draw but whose pixels it can write (pixelsWritable), reached at
// `base`. Before screenInstall.
void plainScreenInstall(const FramebufferInfo& info, volatile uint8_t* base);
// The same on a framebuffer above 4 GiB, reached through paging (see framebuffer_window.cpp),
// which stays on until the PC restarts: for the screen of a machine that is ending, while its
// cells are still blank. Nothing is drawn on a CPU without PAE or where the framebuffer lies
// past the CPU's physical addresses.
void farScreenInstall(const FramebufferInfo& info);
// Takes the screen as it stands (cells, the cursor at `column`, `row` from 1 and its shape),
// as a DOS program finds it, in place of screenInstall.
void screenAdopt(uint8_t column, uint8_t row);
// Where the cursor is, from 1.
void screenCursor(uint8_t& column, uint8_t& row);
// Teletype output of standard output and direct console output.
void screenTeletype(uint8_t character);
// A line of the machine's own at `row` (1 to 25), black on grey, written into the cells
// without moving the cursor or changing the attribute the program writes with.
void screenNotice(uint8_t row, const char* text);

// Boot information and the end of the run.

// Set when the boot command line holds `fwx.debugcon`.
extern bool debugConsole;
// One byte to the debug console port, only under fwx.debugcon.
void debugConsoleWrite(uint8_t byte);
// Standard output: to the screen and, under fwx.debugcon, to the debug console. Does not
// look for a break (its callers do, once per DOS write).
void standardOutputWrite(const char* text, uint32_t count);
// Ends the machine with the program's exit code (see machine_end.cpp). Never returns.
[[noreturn]] void machineEnd(uint8_t code);

// The exit code of a run refused because the payload is the build's test image and nothing
// allowed it on a modem (the boot word fwx.allowtestimage, DOS's FWX_ALLOW_TEST_IMAGE=1).
inline constexpr uint8_t kTestImageRefused = 72;

// Says on the screen when no UART answers at `base`, the base address the program's switches
// choose.
void noticeMissingUart(uint16_t base);

// Under fwx.debugcon: from now on, each divisor the program sets on the UART at `base` is
// reported on the line report port (see line_report.cpp).
void lineReportInstall(uint16_t base);
// Called after every port write of the program: follows the UART's registers and reports.
void lineReportFollow(uint16_t port, uint8_t value);

// Multiboot modules as text files.
struct BootModule {
    const uint8_t* start;
    const uint8_t* end;
    const char* name;  // the basename of the first word of the module string
};
void textFilesInstall(const BootModule* modules, uint32_t count);

}  // namespace barepc
