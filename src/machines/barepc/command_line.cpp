// The boot command line, as QEMU's -kernel/-append and GRUB's multiboot command both give it:
// the kernel's path, then the words after it, separated by spaces.
//
// Agreed with the author of fwx-qemu (read this before changing the boot line it builds):
// - The first word is the program's argv[0]; the rest are split on spaces (runs of spaces
//   and tabs count as one), with no quoting.
// - Every word that starts with "fwx." is the machine's and never reaches the program. Known:
//   "fwx.debugcon" (copy standard output to port 0xE9, the exit code to port 0xEA, then end
//   through the exit device at 0xF4), "fwx.pci" (the program drives the first PCI serial card
//   found, as if /a= named its base), "fwx.pcilist" (list the PCI serial cards and end
//   without running the program) and "fwx.allowtestimage" (a payload that is the build's test
//   image may go to the modem: fwx-qemu gives it for FWX_ALLOW_TEST_IMAGE=1 and for simulated
//   modems, a person for a test modem of their own). Any other "fwx." word is refused: a line
//   naming it on the screen (and on 0xE9 under fwx.debugcon) and exit code 64 before the program
//   starts.
// - A command line of up to 1023 characters is taken whole, every word of it (a DOS command
//   line, at most 126 characters, always is); one of 1024 characters or more is refused in
//   the same way (exit code 64).
// - A board jumpered to IRQ 2 raises IRQ 9 on an AT: the bus's IRQ 2 line goes to the slave
//   8259's input 1, and the kernel's BIOS handler on IRQ 9 ends it at the slave and calls
//   vector 0x0A, as an AT BIOS does. Under QEMU such a board is wired as irq=9: QEMU's ISA
//   IRQ 2 is the master's cascade input, and a board there never reaches vector 0x0A (tried:
//   /a=280 /i=2 ends 15 with irq=2 and completes the handshake with irq=9).
// - Keys: those typed while the PC boots are kept (the real-mode BIOS's buffer and what waits
//   in the keyboard controller become the first keys of the run). A key sent to QEMU before
//   its firmware has set up the keyboard is lost there (tried: a Y sent at once is lost, one
//   sent 0.3 s later answers the question), so hold keys until the kernel's first byte on
//   0xE9.
// - Ctrl-Alt-Del at a moment when the BIOS keyboard handler is in the vector table restarts
//   the PC, as a PC BIOS does; under QEMU that is a reset unless QEMU runs with -no-reboot.
#include "machines/barepc/command_line.h"

namespace barepc {

namespace {

constexpr char kMachinePrefix[] = "fwx.";
constexpr char kDebugConsoleWord[] = "fwx.debugcon";
constexpr char kPciCardWord[] = "fwx.pci";
constexpr char kPciListWord[] = "fwx.pcilist";
constexpr char kAllowTestImageWord[] = "fwx.allowtestimage";

bool startsWith(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++prefix, ++text) {
        if (*text != *prefix) {
            return false;
        }
    }
    return true;
}

bool equal(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

CommandLineResult splitCommandLine(const char* line, CommandLine& out) {
    out.argc = 0;
    out.argv[0] = nullptr;
    out.debugConsole = false;
    out.pciCard = false;
    out.pciList = false;
    out.allowTestImage = false;
    out.badWord = nullptr;
    CommandLineResult result = CommandLineResult::Ok;
    uint16_t length = 0;
    // A line too long is still split as far as it fits, so that fwx.debugcon in it counts for
    // the message that refuses it.
    for (; line != nullptr && line[length] != '\0'; ++length) {
        if (length + 1 >= kCommandLineLimit) {
            result = CommandLineResult::TooLong;
            break;
        }
        out.text[length] = line[length];
    }
    out.text[length] = '\0';

    char* p = out.text;
    while (*p != '\0') {
        if (isSpace(*p)) {
            *p++ = '\0';
            continue;
        }
        char* const word = p;
        while (*p != '\0' && !isSpace(*p)) {
            ++p;
        }
        if (*p != '\0') {
            *p++ = '\0';
        }
        // The first word is the kernel's path, whatever it looks like.
        if (out.argc > 0 && startsWith(word, kMachinePrefix)) {
            if (equal(word, kDebugConsoleWord)) {
                out.debugConsole = true;
            } else if (equal(word, kPciCardWord)) {
                out.pciCard = true;
            } else if (equal(word, kPciListWord)) {
                out.pciList = true;
            } else if (equal(word, kAllowTestImageWord)) {
                out.allowTestImage = true;
            } else if (result == CommandLineResult::Ok) {
                result = CommandLineResult::UnknownMachineWord;
                out.badWord = word;
            }
            continue;
        }
        out.argv[out.argc++] = word;
        out.argv[out.argc] = nullptr;
    }
    return result;
}

}  // namespace barepc
