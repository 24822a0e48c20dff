// The QEMU command line that runs the bare PC as if it were fwx.
//
// The machine is QEMU's PC (qemu-system-i386) with its BIOS, or, with UEFI firmware, QEMU's
// q35 PC (qemu-system-x86_64, as the firmware is 64-bit; the kernel still runs in 32-bit
// protected mode) with Debian's OVMF. It has nothing but what is asked for (-nodefaults): a VGA
// card, the serial boards named by the port variables at their base address and IRQ, each on a
// socket fwx-qemu hands QEMU, three debug consoles (0xE9 carries standard output, 0xEA the exit
// code byte, 0xEB the kernel's line reports, on a socket too) and the debug exit port at 0xF4 that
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
    uint16_t base = 0;  // 0 for a PCI card, whose base the firmware gives it
    uint8_t irq = 0;
    std::string tty;
    int chardevFd = -1;  // the socket QEMU's chardev is (QEMU inherits it)
    // A PCI serial card rather than an ISA board: QEMU's pci-serial on the PC's root bus, or
    // on q35 the first port of a pci-serial-2x behind a PCIe root port, as cards sit in the
    // slots of today's PCs.
    bool pci = false;
};

enum class Firmware : uint8_t {
    Bios,
    Uefi,            // OVMF with Secure Boot off
    UefiSecureBoot,  // OVMF with Microsoft's keys enrolled and Secure Boot on
};

struct QemuPlan {
    Firmware firmware = Firmware::Bios;
    std::string firmwareCode;  // with UEFI: OVMF's code, read only
    std::string firmwareVars;  // with UEFI: this run's copy of OVMF's variables
    // With UEFI and no boot image: the folder QEMU gives the guest as a FAT disk, holding GRUB
    // (fwx-pc-boot.efi as the removable media boot file), the kernel and its menu.
    std::string bootFolder;
    bool exitDevice = true;         // false: the exit code leaves the guest running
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

// The arguments for qemu-system-i386 (qemu-system-x86_64 under UEFI), program name first.
std::vector<std::string> qemuArguments(const QemuPlan& plan);

// The kernel command line for the program's switches: "fwx.debugcon" and the switches,
// separated by spaces. The failure names a switch the bare PC cannot pass on: one that holds a
// space (the command line is split on spaces), is empty, or starts with "fwx." (such words
// belong to the machine).
fwx::Result<std::string> kernelCommandLine(const std::vector<std::string>& switches);

// The menu with which GRUB boots `kernel` (a path on its disk) with `commandLine` and, when
// `module` is not empty, that file as tvk.cfg, on a framebuffer of GRUB's choice: each word
// quoted, so that nothing in a switch means anything to GRUB.
std::string grubBootMenu(const std::string& kernel, const std::string& commandLine,
                         const std::string& module);

}  // namespace fwxqemu
