// The qemu-system-i386 command line that runs the bare PC as if it were fwx.
//
// The machine is QEMU's PC with nothing but what is asked for (-nodefaults): a VGA card, the
// serial boards named by the port variables at their base address and IRQ, each on a socket
// fwx-qemu hands QEMU, three debug consoles (0xE9 carries standard output, 0xEA the exit code
// byte, 0xEB the kernel's line reports, on a socket too) and the debug exit port at 0xF4 that
// ends QEMU. A guest that resets or shuts down instead stays stopped
// (-no-reboot, -no-shutdown) so that its screen can still be read through QMP.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace fwxqemu {

// A serial board in the guest and the host tty behind it.
struct SerialBoard {
    uint16_t base = 0;
    uint8_t irq = 0;
    std::string tty;
    int chardevFd = -1;  // the socket QEMU's chardev is (QEMU inherits it)
};

struct QemuPlan {
    std::string kernel;             // the multiboot kernel, booted with -kernel ...
    std::string bootImage;          // ... or, when set, a CD image booted by the BIOS
    std::string kernelCommandLine;  // with -kernel: what follows the kernel's path
    std::string module;             // with -kernel: tvk.cfg's path, or empty for none
    std::vector<SerialBoard> boards;
    std::string display = "none";  // -display value
    std::string machine;           // -M value (isapc for an ISA PC), empty for QEMU's PC
    std::string cpu;               // -cpu value (486, pentium), empty for QEMU's default
    std::string standardOutput;    // the file (a FIFO) the 0xE9 console writes
    std::string exitCode;          // the file the 0xEA console writes
    std::string qmpSocket;         // the QMP server's socket path
    int lineReportFd = -1;         // the socket the 0xEB console writes (QEMU inherits it)
    int serialTraceFd = -1;        // a pipe for QEMU's trace of its UARTs' line parameters
};

// QEMU's option values separate their parts with commas; a comma in a value is doubled.
std::string escapeOptionValue(const std::string& value);

// The arguments for qemu-system-i386, program name first.
std::vector<std::string> qemuArguments(const QemuPlan& plan);

// The kernel command line for the program's switches: "fwx.debugcon" and the switches,
// separated by spaces. The failure names a switch the bare PC cannot pass on: one that holds a
// space (the command line is split on spaces), is empty, or starts with "fwx." (such words
// belong to the machine).
fwx::Result<std::string> kernelCommandLine(const std::vector<std::string>& switches);

}  // namespace fwxqemu
