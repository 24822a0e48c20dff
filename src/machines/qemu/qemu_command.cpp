/*
 * Builds two pieces of text: QEMU's argument list from a plan, and the guest kernel's command line
 * from the program's switches. Nothing is opened or started here. Descriptors appear in the
 * arguments as plain numbers, so QEMU must inherit them under those same numbers.
 */
#include "machines/qemu/qemu_command.h"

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
    std::vector<std::string> args = {
        "qemu-system-i386", "-nodefaults", "-no-reboot", "-no-shutdown", "-m", "32",
        "-display",         plan.display,  "-vga",       "std"};
    if (!plan.machine.empty()) {
        args.insert(args.end(), {"-M", plan.machine});
    }
    if (!plan.cpu.empty()) {
        args.insert(args.end(), {"-cpu", plan.cpu});
    }
    // A boot image wins over the kernel: when it is set, the plan's kernel, command line and
    // module are not used.
    if (!plan.bootImage.empty()) {
        args.insert(args.end(), {"-cdrom", plan.bootImage, "-boot", "d"});
    } else {
        args.insert(args.end(), {"-kernel", plan.kernel, "-append", plan.kernelCommandLine});
        if (!plan.module.empty()) {
            // The module string's first word is the file QEMU loads; commas separate modules.
            args.insert(args.end(), {"-initrd", escapeOptionValue(plan.module)});
        }
    }
    int n = 0;
    for (const SerialBoard& board : plan.boards) {
        // The id ties each chardev to its device and must be unique. It counts places in the plan,
        // not port addresses: a first board at 0x2f8 with IRQ 3 is com0, with
        // "iobase=0x2f8,irq=3,chardev=com0".
        const std::string id = "com" + std::to_string(n++);
        args.insert(
            args.end(),
            {"-chardev", "socket,id=" + id + ",fd=" + std::to_string(board.chardevFd), "-device",
             "isa-serial,iobase=" + hex(board.base) + ",irq=" + std::to_string(board.irq) +
                 ",chardev=" + id});
    }
    // Any descriptor from 0 up counts as given; -1 leaves the console out.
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
    // wait=off lets the guest start before any QMP client has connected. The debug exit device
    // ends QEMU with status (value << 1) | 1, which is never 0, so QEMU's own status is not the
    // program's exit code; that goes out through 0xEA.
    args.insert(args.end(),
                {"-chardev", "file,id=stdout,path=" + escapeOptionValue(plan.standardOutput),
                 "-device", "isa-debugcon,iobase=0xe9,chardev=stdout", "-chardev",
                 "file,id=exitcode,path=" + escapeOptionValue(plan.exitCode), "-device",
                 "isa-debugcon,iobase=0xea,chardev=exitcode", "-device",
                 "isa-debug-exit,iobase=0xf4,iosize=1", "-qmp",
                 "unix:" + escapeOptionValue(plan.qmpSocket) + ",server=on,wait=off"});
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

}  // namespace fwxqemu
