#include "machines/qemu/qemu_command.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using fwxqemu::QemuPlan;

// The value that follows the first `option` in `args`, empty when there is none.
std::string valueOf(const std::vector<std::string>& args, const std::string& option) {
    // An option that stands last has no value and also gives the empty string, so the end is
    // tested before the next element is read.
    const auto at = std::find(args.begin(), args.end(), option);
    return at != args.end() && at + 1 != args.end() ? *(at + 1) : "";
}

// Collects the value after each occurrence, in order, for options that QEMU takes more than once.
std::vector<std::string> valuesOf(const std::vector<std::string>& args, const std::string& option) {
    std::vector<std::string> values;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == option) {
            values.push_back(args[i + 1]);
        }
    }
    return values;
}

// The smallest plan the tests share: a kernel, its command line and three paths. Tests copy it and
// change fields, so a field set here reaches nearly all of them.
QemuPlan kernelPlan() {
    QemuPlan plan;
    plan.kernel = "/b/fwx-pc";
    plan.kernelCommandLine = "fwx.debugcon /q";
    plan.standardOutput = "/t/out";
    plan.exitCode = "/t/code";
    plan.qmpSocket = "/t/qmp";
    return plan;
}

TEST(QemuCommand, kernel_run_has_the_debug_consoles_the_exit_port_and_no_default_devices) {
    const auto args = fwxqemu::qemuArguments(kernelPlan());
    EXPECT_EQ(args[0], "qemu-system-i386");
    EXPECT_EQ(valueOf(args, "-kernel"), "/b/fwx-pc");
    EXPECT_EQ(valueOf(args, "-append"), "fwx.debugcon /q");
    EXPECT_EQ(valueOf(args, "-display"), "none");
    EXPECT_EQ(valueOf(args, "-vga"), "std");
    EXPECT_EQ(valueOf(args, "-initrd"), "");
    // These flags take no value, so they are searched for directly and not through valueOf.
    for (const char* flag : {"-nodefaults", "-no-reboot", "-no-shutdown"}) {
        EXPECT_NE(std::find(args.begin(), args.end(), flag), args.end()) << flag;
    }
    // The whole lists are compared, so one more character device or device in the base plan fails
    // the test.
    EXPECT_EQ(
        valuesOf(args, "-chardev"),
        (std::vector<std::string>{"file,id=stdout,path=/t/out", "file,id=exitcode,path=/t/code"}));
    EXPECT_EQ(valuesOf(args, "-device"),
              (std::vector<std::string>{"isa-debugcon,iobase=0xe9,chardev=stdout",
                                        "isa-debugcon,iobase=0xea,chardev=exitcode",
                                        "isa-debug-exit,iobase=0xf4,iosize=1"}));
    EXPECT_EQ(valueOf(args, "-qmp"), "unix:/t/qmp,server=on,wait=off");
}

TEST(QemuCommand, boards_sit_at_their_base_and_irq_on_their_sockets_and_commas_are_doubled) {
    QemuPlan plan = kernelPlan();
    // Each board gives its base, its IRQ, a device path and a descriptor. The path shows up in
    // none of the expected values: the character device is built from the descriptor, 5 for com0
    // and 6 for com1.
    plan.boards = {{0x2F8, 3, "/dev/pts/7", 5}, {0x280, 5, "/dev/odd,name", 6}};
    plan.lineReportFd = 7;
    plan.module = "/t/a,b/tvk.cfg";
    const auto args = fwxqemu::qemuArguments(plan);
    const auto chardevs = valuesOf(args, "-chardev");
    const auto devices = valuesOf(args, "-device");
    // Stops the test before the indexes 0 to 2 below could run past the end of a shorter list.
    ASSERT_GE(chardevs.size(), 3u);
    ASSERT_GE(devices.size(), 3u);
    EXPECT_EQ(chardevs[0], "socket,id=com0,fd=5");
    EXPECT_EQ(devices[0], "isa-serial,iobase=0x2f8,irq=3,chardev=com0");
    EXPECT_EQ(chardevs[1], "socket,id=com1,fd=6");
    EXPECT_EQ(devices[1], "isa-serial,iobase=0x280,irq=5,chardev=com1");
    EXPECT_EQ(chardevs[2], "socket,id=lines,fd=7");
    EXPECT_EQ(devices[2], "isa-debugcon,iobase=0xeb,chardev=lines");
    // A single comma separates fields in QEMU's option syntax, so one inside a path is written
    // twice: a,b becomes a,,b.
    EXPECT_EQ(valueOf(args, "-initrd"), "/t/a,,b/tvk.cfg");
}

TEST(QemuCommand, boot_image_is_booted_from_cd_without_kernel_or_modules_with_the_uart_trace) {
    QemuPlan plan = kernelPlan();
    plan.bootImage = "/b/fwx-pc.iso";
    // The kernel, its command line and this module are all set, yet the boot image wins and none
    // of their options may appear.
    plan.module = "/t/tvk.cfg";
    plan.serialTraceFd = 9;
    const auto args = fwxqemu::qemuArguments(plan);
    EXPECT_EQ(valueOf(args, "-cdrom"), "/b/fwx-pc.iso");
    EXPECT_EQ(valueOf(args, "-trace"), "serial_update_parameters");
    EXPECT_EQ(valueOf(args, "-D"), "/proc/self/fd/9");
    EXPECT_EQ(valueOf(args, "-boot"), "d");
    for (const char* option : {"-kernel", "-append", "-initrd"}) {
        EXPECT_EQ(std::find(args.begin(), args.end(), option), args.end()) << option;
    }
}

TEST(KernelCommandLine, switches_follow_the_debug_console_word) {
    const auto line = fwxqemu::kernelCommandLine({"/c=1", "/B=115200"});
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "fwx.debugcon /c=1 /B=115200");
    const auto none = fwxqemu::kernelCommandLine({});
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, "fwx.debugcon");
}

TEST(KernelCommandLine, refuses_what_the_bare_pc_cannot_pass_on) {
    // One word per reason: a space or a tab inside it, nothing at all, and two that begin with
    // "fwx.". Each follows a good switch, so a bad word is found after the first place too.
    for (const char* word : {"/c=1 /q", "a\tb", "", "fwx.debugcon", "fwx.anything"}) {
        const auto line = fwxqemu::kernelCommandLine({"/q", word});
        ASSERT_FALSE(line) << word;
        EXPECT_NE(line.failure().message.find(word), std::string::npos) << line.failure().message;
    }
}

// QEMU's PC and CPU unless another is asked for (an ISA PC, a 486).
TEST(QemuCommand, machine_and_cpu_are_passed_only_when_asked_for) {
    // An empty string from valueOf stands for an option that was left out.
    EXPECT_EQ(valueOf(fwxqemu::qemuArguments(kernelPlan()), "-M"), "");
    EXPECT_EQ(valueOf(fwxqemu::qemuArguments(kernelPlan()), "-cpu"), "");
    QemuPlan old = kernelPlan();
    old.machine = "isapc";
    old.cpu = "486";
    const auto args = fwxqemu::qemuArguments(old);
    EXPECT_EQ(valueOf(args, "-M"), "isapc");
    EXPECT_EQ(valueOf(args, "-cpu"), "486");
}

}  // namespace

namespace {

// Under UEFI: QEMU's q35 PC with OVMF's code read only and the run's own variables, the
// kernel on a FAT disk of the run's boot folder.
TEST(QemuCommand, uefi_run_boots_q35_with_ovmf_from_the_boot_folder) {
    QemuPlan plan = kernelPlan();
    plan.firmware = fwxqemu::Firmware::Uefi;
    plan.firmwareCode = "/o/CODE.fd";
    plan.firmwareVars = "/t/VARS.fd";
    plan.bootFolder = "/t/boot";
    plan.exitDevice = false;
    const auto args = fwxqemu::qemuArguments(plan);
    EXPECT_EQ(args[0], "qemu-system-x86_64");
    EXPECT_EQ(valueOf(args, "-M"), "q35");
    EXPECT_EQ(valueOf(args, "-kernel"), "");
    EXPECT_EQ(
        valuesOf(args, "-drive"),
        (std::vector<std::string>{"if=pflash,format=raw,unit=0,readonly=on,file=/o/CODE.fd",
                                  "if=pflash,format=raw,unit=1,file=/t/VARS.fd",
                                  "if=none,id=bootdisk,format=raw,readonly=on,file=fat:/t/boot"}));
    const auto devices = valuesOf(args, "-device");
    EXPECT_EQ(std::count(devices.begin(), devices.end(), "isa-debug-exit,iobase=0xf4,iosize=1"), 0);

    plan.firmware = fwxqemu::Firmware::UefiSecureBoot;
    plan.machine = "q35,i8042=off";
    EXPECT_EQ(valueOf(fwxqemu::qemuArguments(plan), "-M"), "q35,i8042=off,smm=on");
}

// GRUB's menu for the kernel: the program's name first, every word quoted, so that a quote, a
// dollar or a semicolon in a switch reaches the program as it stands.
TEST(GrubBootMenu, quotes_every_word_and_names_the_program_first) {
    EXPECT_EQ(fwxqemu::grubBootMenu("/fwx-pc", "fwx.debugcon /a=2f8 it's;$x", ""),
              "set gfxpayload=auto\ninsmod efi_gop\n"
              "multiboot '/fwx-pc' fwx 'fwx.debugcon' '/a=2f8' 'it'\\''s;$x'\nboot\n");
    EXPECT_EQ(fwxqemu::grubBootMenu("/fwx-pc", "fwx.debugcon", "/tvk.cfg"),
              "set gfxpayload=auto\ninsmod efi_gop\nmultiboot '/fwx-pc' fwx 'fwx.debugcon'\n"
              "module '/tvk.cfg' tvk.cfg\nboot\n");
}

}  // namespace

namespace {

// A PCI card: pci-serial on the PC's root bus; on q35 the first port of a pci-serial-2x in a
// PCIe root port's slot.
TEST(QemuCommand, a_pci_card_is_on_the_root_bus_or_behind_a_root_port_on_q35) {
    QemuPlan plan = kernelPlan();
    fwxqemu::SerialBoard card{0, 0, "/dev/pts/7", 5};
    card.pci = true;
    plan.boards = {card};
    const auto onPc = valuesOf(fwxqemu::qemuArguments(plan), "-device");
    EXPECT_EQ(onPc.front(), "pci-serial,chardev=com0");
    plan.machine = "q35";
    const auto onQ35 = valuesOf(fwxqemu::qemuArguments(plan), "-device");
    EXPECT_EQ(onQ35[0], "pcie-root-port,id=slotcom0,chassis=1");
    EXPECT_EQ(onQ35[1], "pci-serial-2x,bus=slotcom0,chardev1=com0,chardev2=com0b");
}

}  // namespace
