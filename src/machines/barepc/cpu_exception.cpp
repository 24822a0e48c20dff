// A CPU exception ends the run: a line on the screen (and on the debug console under
// fwx.debugcon) naming the exception, the instruction's address and the error code, then exit
// code 70. An exception while reporting one (the formatter or the screen driver faulting in
// turn) writes a fixed line straight into the text screen's memory and onto the debug
// console, touching no code the first report used, and halts.
#include "machines/barepc/cpu.h"
#include "machines/barepc/debug_ports.h"
#include "machines/barepc/interrupt_frame.h"
#include "machines/barepc/machine.h"
#include "machines/firmware/format.h"
#include "platform/text_codes.h"

namespace barepc {

namespace {

constexpr uint8_t kExceptionExitCode = 70;
// The high byte of a text cell: bright grey letters on red, used by both the first report and the
// nested one.
constexpr uint8_t kAlarmAttribute =
    text_attribute::of(text_attribute::kBright | text_attribute::kGrey, text_attribute::kRed);

// Indexed by vector number, so the order is fixed and every slot needs a string: a missing one
// would shift the later names and leave a null pointer at the end for %s.
constexpr const char* kNames[kCpuExceptions] = {"divide error",
                                                "debug",
                                                "non-maskable interrupt",
                                                "breakpoint",
                                                "overflow",
                                                "bound range exceeded",
                                                "invalid opcode",
                                                "device not available",
                                                "double fault",
                                                "coprocessor segment overrun",
                                                "invalid TSS",
                                                "segment not present",
                                                "stack fault",
                                                "general protection",
                                                "page fault",
                                                "reserved",
                                                "x87 floating-point error",
                                                "alignment check",
                                                "machine check",
                                                "SIMD floating-point error",
                                                "virtualization",
                                                "control protection",
                                                "reserved",
                                                "reserved",
                                                "reserved",
                                                "reserved",
                                                "reserved",
                                                "reserved",
                                                "hypervisor injection",
                                                "VMM communication",
                                                "security",
                                                "reserved"};

// Set by the first exception and never cleared, since cpuException does not return; finding it set
// is how a second exception is recognised.
bool reporting = false;

constexpr char kNested[] = "fwx-pc: CPU exception 0x?? while reporting another; halted";
// Counted from the text: "fwx-pc: CPU exception 0x" is 24 characters, so the digits replace the
// question marks at 24 and 25. Rewording the start of kNested means changing this too.
constexpr uint32_t kNestedDigits = 24;  // where the two hex digits go in kNested
// Volatile, because nothing reads these cells back and the compiler could otherwise drop the
// stores.
volatile uint16_t* const kTextCells = reinterpret_cast<volatile uint16_t*>(0xB8000);
// Cell 1920, the first of the 25th row of an 80-column screen; the 58 characters of kNested fit on
// that row.
constexpr uint32_t kLastRow = 24 * 80;

// Uses only constant data, direct cell stores and outb, with no formatter, cursor or screen
// driver, because any of those may be what has just faulted.
[[noreturn]] void reportNested(uint32_t vector) {
    static const char digits[] = "0123456789ABCDEF";
    for (uint32_t i = 0; kNested[i] != '\0'; ++i) {
        char c = kNested[i];
        if (i == kNestedDigits || i == kNestedDigits + 1) {
            // The first place takes the high four bits and the second the low four: vector 0x0E
            // gives '0', then 'E'.
            c = digits[(vector >> (i == kNestedDigits ? 4 : 0)) & 0xF];
        }
        kTextCells[kLastRow + i] =
            static_cast<uint16_t>(kAlarmAttribute << 8 | static_cast<uint8_t>(c));
        // The flag is tested here and the port written directly because debugConsoleWrite belongs
        // to the path of the first report.
        if (debugConsole) {
            outb(kDebugConsolePort, static_cast<uint8_t>(c));
        }
    }
    if (debugConsole) {
        outb(kDebugConsolePort, '\n');
    }
    // Halts instead of calling machineEnd, so a nested exception yields no exit code.
    haltForever();
}

}  // namespace

void cpuException(const InterruptFrame& frame) {
    if (reporting) {
        reportNested(frame.vector);
    }
    // Must come before the formatting: a fault in any call below then re-enters with the flag set
    // and goes to reportNested instead of repeating the same report without end.
    reporting = true;
    char text[96];
    // The mask keeps the name index within the 32 entries and works because kCpuExceptions is a
    // power of two; the dispatcher passes only vectors below 32, which it leaves unchanged. The
    // leading newline moves the report off a line the program had half written.
    const size_t length = firmware::formatText(
        text, sizeof text, "\nfwx-pc: CPU exception %lu (%s) at %08lX, error code %lX\n",
        static_cast<unsigned long>(frame.vector), kNames[frame.vector & (kCpuExceptions - 1)],
        static_cast<unsigned long>(frame.eip), static_cast<unsigned long>(frame.errorCode));
    screenSetAttribute(kAlarmAttribute);
    // A length of 96 or more is cut to 95, the characters that fit before the NUL, so the write
    // never reads past the buffer.
    standardOutputWrite(text,
                        static_cast<uint32_t>(length < sizeof text ? length : sizeof text - 1));
    machineEnd(kExceptionExitCode);
}

}  // namespace barepc
