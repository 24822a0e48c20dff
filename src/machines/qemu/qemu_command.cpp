#include "machines/qemu/qemu_command.h"

#include <algorithm>
#include <cstdio>

namespace fwxqemu {
namespace {

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// The word of the kernel command line that asks the machine for the debug consoles.
constexpr const char* kDebugconWord = "fwx.debugcon";
// kDebugconWord starts with this too, so a switch cannot repeat it.
constexpr const char* kMachineWordPrefix = "fwx.";

// A word in GRUB's single quotes, in which nothing but a quote means anything.
std::string grubQuoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

// "a,b" becomes "a,,b", which QEMU reads back as one value with a comma in it.
std::string escapeOptionValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        escaped += c;
        if (c == ',') {
            escaped += ',';
        }
    }
    return escaped;
}

std::vector<std::string> qemuArguments(const QemuPlan& plan) {
    const bool uefi = plan.firmware != Firmware::Bios;
    // OVMF wants more memory than the kernel: 128 MiB, as its own tests give it.
    std::vector<std::string> args = {uefi ? "qemu-system-x86_64" : "qemu-system-i386",
                                     "-nodefaults",
                                     "-no-reboot",
                                     "-no-shutdown",
                                     "-m",
                                     uefi ? "128" : "32",
                                     "-display",
                                     plan.display,
                                     "-vga",
                                     "std"};
    std::string machine = plan.machine;
    if (uefi && machine.empty()) {
        machine = "q35";
    }
    if (plan.firmware == Firmware::UefiSecureBoot) {
        // OVMF's Secure Boot keeps its variables in flash only its system management mode
        // may write.
        machine += ",smm=on";
        args.insert(args.end(), {"-global", "driver=cfi.pflash01,property=secure,value=on"});
    }
    if (!machine.empty()) {
        args.insert(args.end(), {"-M", machine});
    }
    if (!plan.cpu.empty()) {
        args.insert(args.end(), {"-cpu", plan.cpu});
    }
    if (uefi) {
        args.insert(
            args.end(),
            {"-drive",
             "if=pflash,format=raw,unit=0,readonly=on,file=" + escapeOptionValue(plan.firmwareCode),
             "-drive", "if=pflash,format=raw,unit=1,file=" + escapeOptionValue(plan.firmwareVars)});
    }
    if (!plan.bootImage.empty()) {
        args.insert(args.end(), {"-cdrom", plan.bootImage, "-boot", "d"});
    } else if (uefi) {
        // The folder as a read-only FAT disk, the firmware's first choice to boot from.
        args.insert(args.end(), {"-drive",
                                 "if=none,id=bootdisk,format=raw,readonly=on,file=fat:" +
                                     escapeOptionValue(plan.bootFolder),
                                 "-device", "virtio-blk-pci,drive=bootdisk,bootindex=0"});
    } else {
        args.insert(args.end(), {"-kernel", plan.kernel, "-append", plan.kernelCommandLine});
        if (!plan.module.empty()) {
            // The module string's first word is the file QEMU loads; commas separate modules.
            args.insert(args.end(), {"-initrd", escapeOptionValue(plan.module)});
        }
    }
    int n = 0;
    for (const SerialBoard& board : plan.boards) {
        const std::string id = "com" + std::to_string(n++);
        if (board.pci) {
            args.insert(args.end(),
                        {"-chardev", "socket,id=" + id + ",fd=" + std::to_string(board.chardevFd)});
            if (machine.rfind("q35", 0) == 0) {
                args.insert(
                    args.end(),
                    {"-device", "pcie-root-port,id=slot" + id + ",chassis=" + std::to_string(n),
                     "-chardev", "null,id=" + id + "b", "-device",
                     "pci-serial-2x,bus=slot" + id + ",chardev1=" + id + ",chardev2=" + id + "b"});
            } else {
                args.insert(args.end(), {"-device", "pci-serial,chardev=" + id});
            }
            continue;
        }
        args.insert(
            args.end(),
            {"-chardev", "socket,id=" + id + ",fd=" + std::to_string(board.chardevFd), "-device",
             "isa-serial,iobase=" + hex(board.base) + ",irq=" + std::to_string(board.irq) +
                 ",chardev=" + id});
    }
    if (plan.lineReportFd >= 0) {
        args.insert(args.end(),
                    {"-chardev", "socket,id=lines,fd=" + std::to_string(plan.lineReportFd),
                     "-device", "isa-debugcon,iobase=0xeb,chardev=lines"});
    }
    if (plan.serialTraceFd >= 0) {
        // The log QEMU writes its trace to is opened by name: the pipe it inherited.
        args.insert(args.end(), {"-trace", "serial_update_parameters", "-D",
                                 "/proc/self/fd/" + std::to_string(plan.serialTraceFd)});
    }
    args.insert(args.end(),
                {"-chardev", "file,id=stdout,path=" + escapeOptionValue(plan.standardOutput),
                 "-device", "isa-debugcon,iobase=0xe9,chardev=stdout", "-chardev",
                 "file,id=exitcode,path=" + escapeOptionValue(plan.exitCode), "-device",
                 "isa-debugcon,iobase=0xea,chardev=exitcode", "-qmp",
                 "unix:" + escapeOptionValue(plan.qmpSocket) + ",server=on,wait=off"});
    if (plan.exitDevice) {
        args.insert(args.end(), {"-device", "isa-debug-exit,iobase=0xf4,iosize=1"});
    }
    return args;
}

fwx::Result<std::string> kernelCommandLine(const std::vector<std::string>& switches) {
    std::string line = kDebugconWord;
    for (const std::string& word : switches) {
        // An empty switch would leave just two spaces in a row and vanish when the line is split.
        if (word.empty() || word.find_first_of(" \t\n\r\f\v") != std::string::npos) {
            return fwx::Failure{"\"" + word + "\": the bare PC splits its command line on spaces",
                                64, 0};
        }
        // rfind from position 0 matches only at the start: "fwx.a" is refused, "a.fwx.b" passes.
        if (word.rfind(kMachineWordPrefix, 0) == 0) {
            return fwx::Failure{"\"" + word + "\": words starting with fwx. belong to the bare PC",
                                64, 0};
        }
        line += " " + word;
    }
    return line;
}

std::string grubBootMenu(const std::string& kernel, const std::string& commandLine,
                         const std::string& module) {
    // GRUB hands the kernel what follows its path: the program's name comes first there, as
    // QEMU's -kernel puts the kernel's path.
    std::string menu =
        "set gfxpayload=auto\ninsmod efi_gop\nmultiboot " + grubQuoted(kernel) + " fwx";
    size_t start = 0;
    while (start < commandLine.size()) {
        const size_t end = std::min(commandLine.find(' ', start), commandLine.size());
        if (end > start) {
            menu += " " + grubQuoted(commandLine.substr(start, end - start));
        }
        start = end + 1;
    }
    menu += "\n";
    if (!module.empty()) {
        // GRUB hands the kernel what follows the module's path: the name is repeated there.
        menu += "module " + grubQuoted(module) + " tvk.cfg\n";
    }
    return menu + "boot\n";
}

}  // namespace fwxqemu
