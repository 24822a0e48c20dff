// The bare PC's start: what the loader handed over (command line, modules) is taken, the
// devices are set as a PC BIOS leaves them, and the program runs; its exit code ends the
// machine.
#include <cstdint>

#include "machines/barepc/command_line.h"
#include "machines/barepc/cpu.h"
#include "machines/barepc/framebuffer_info.h"
#include "machines/barepc/machine.h"
#include "machines/barepc/multiboot_info.h"
#include "machines/barepc/pci_serial.h"
#include "machines/firmware/format.h"
#include "runcontrol/host_queries.h"
#include "runcontrol/rundriver.h"

namespace barepc {

void runStaticConstructors();

namespace {

constexpr uint8_t kBadHostSetting = 64;
constexpr uint8_t kUndrawableScreen = 69;
// Modules after the eighth are ignored without a message.
constexpr uint32_t kModuleLimit = 8;

// Static because argv points into its text buffer, and the program uses those pointers for the
// whole run.
CommandLine commandLine;
BootModule modules[kModuleLimit];
// A writable array, since argv holds char* and a string literal would not convert.
char defaultName[] = "fwx";

const char* pointerAt(uint32_t address) {
    return reinterpret_cast<const char*>(address);
}

// Not returning is what lets the refusing cases in takeCommandLine stand without a break. The
// screen must already be installed.
[[noreturn]] void refuse(const char* text) {
    standardOutputWrite(text, static_cast<uint32_t>(__builtin_strlen(text)));
    machineEnd(kBadHostSetting);
}

void takeCommandLine(const MultibootInfo& info) {
    const char* line =
        (info.flags & multiboot_flags::kCommandLine) != 0 ? pointerAt(info.commandLine) : nullptr;
    const CommandLineResult result = splitCommandLine(line, commandLine);
    debugConsole = commandLine.debugConsole;
    char text[160];
    switch (result) {
        case CommandLineResult::Ok:
            break;
        case CommandLineResult::TooLong:
            refuse("fwx-pc: the boot command line is too long\n");
        case CommandLineResult::UnknownMachineWord:
            firmware::formatText(text, sizeof text, "fwx-pc: unknown boot word %s\n",
                                 commandLine.badWord);
            refuse(text);
    }
    if (commandLine.argc == 0) {
        commandLine.argv[0] = defaultName;
        commandLine.argv[1] = nullptr;
        commandLine.argc = 1;
    }
}

// The screen the loader left: VGA text mode, a framebuffer to draw the cells on, or one the
// kernel cannot draw on in colour: its pixels written in two values where they can be (for
// the refusal to be seen on it), else cells nobody sees.
void screenChoose(const FramebufferInfo& screen) {
    switch (screen.kind) {
        case ScreenKind::VgaText:
            break;
        case ScreenKind::Drawn:
            drawnScreenInstall(screen);
            break;
        case ScreenKind::Undrawable:
            if (pixelsWritable(screen)) {
                plainScreenInstall(screen, reinterpret_cast<volatile uint8_t*>(
                                               static_cast<uintptr_t>(screen.address)));
                break;
            }
            screenDrawWith(nullptr);
            break;
        case ScreenKind::Unreachable:
            screenDrawWith(nullptr);
            break;
    }
}

// A framebuffer the kernel cannot draw on ends the machine before the program starts: the
// message goes to every screen there is (the debug console; the cells, drawn in two values
// where the framebuffer's pixels can be written, through paging where it is above 4 GiB).
void refuseUndrawable(const FramebufferInfo& screen) {
    char text[160];
    if (screen.kind == ScreenKind::Unreachable) {
        firmware::formatText(text, sizeof text,
                             "fwx-pc: the screen's framebuffer at %lX%08lX is above 4 GiB, "
                             "out of this kernel's reach\n",
                             static_cast<unsigned long>(screen.address >> 32),
                             static_cast<unsigned long>(screen.address & 0xFFFFFFFFu));
    } else if (screen.kind == ScreenKind::Undrawable) {
        firmware::formatText(text, sizeof text,
                             "fwx-pc: the screen's framebuffer (type %u, %lux%lu, %u bits a "
                             "pixel) is not one this kernel can draw on\n",
                             unsigned{screen.type}, static_cast<unsigned long>(screen.width),
                             static_cast<unsigned long>(screen.height),
                             unsigned{screen.bitsPerPixel});
    } else {
        return;
    }
    if (screen.kind == ScreenKind::Unreachable && pixelsWritable(screen)) {
        farScreenInstall(screen);
    }
    standardOutputWrite(text, static_cast<uint32_t>(__builtin_strlen(text)));
    machineEnd(kUndrawableScreen);
}

// fwx.pcilist lists the PCI serial cards and ends; fwx.pci puts /a= with the first card's base
// before the program's switches (a later /a= of the operator's still wins).
char pciBaseWord[8];

void takePciWords() {
    if (commandLine.pciList) {
        pciSerialList();
        machineEnd(0);
    }
    if (!commandLine.pciCard) {
        return;
    }
    uint16_t base = 0;
    if (!pciFirstCardBase(base)) {
        machineEnd(kBadHostSetting);
    }
    firmware::formatText(pciBaseWord, sizeof pciBaseWord, "/a=%X", unsigned{base});
    if (commandLine.argc < kArgumentLimit) {
        for (int i = commandLine.argc; i >= 1; --i) {
            commandLine.argv[i + 1] = commandLine.argv[i];
        }
        commandLine.argv[1] = pciBaseWord;
        ++commandLine.argc;
    }
}

void takeModules(const MultibootInfo& info) {
    // Without this flag the count and address mean nothing, and textFilesInstall is not called at
    // all.
    if ((info.flags & multiboot_flags::kModules) == 0) {
        return;
    }
    const auto* entries = reinterpret_cast<const MultibootModule*>(info.modules);
    uint32_t count = 0;
    for (uint32_t i = 0; i < info.moduleCount && count < kModuleLimit; ++i) {
        modules[count++] =
            BootModule{reinterpret_cast<const uint8_t*>(entries[i].start),
                       reinterpret_cast<const uint8_t*>(entries[i].end),
                       entries[i].string != 0 ? pointerAt(entries[i].string) : nullptr};
    }
    textFilesInstall(modules, count);
}

}  // namespace

}  // namespace barepc

extern "C" [[noreturn]] void kernelMain(uint32_t magic, const barepc::MultibootInfo* info) {
    using namespace barepc;
    runStaticConstructors();
    const bool multiboot = magic == kMultibootLoaderMagic && info != nullptr;
    const FramebufferInfo screen =
        multiboot ? framebufferInfo(reinterpret_cast<const uint8_t*>(info)) : FramebufferInfo{};
    screenChoose(screen);
    screenInstall();
    if (!multiboot) {
        screenWriteString("fwx-pc: not started by a multiboot loader");
        haltForever();
    }
    takeCommandLine(*info);
    refuseUndrawable(screen);
    takeModules(*info);
    takePciWords();
    interruptsInstall();
    picInstall();
    localApicPassThrough();
    timerInstall();
    keyboardInstall();
    // The UART the switches choose, as the program itself reads them.
    uint16_t base = 0;
    uint8_t irq = 0;
    const int downloads = chosenUart(commandLine.argc, commandLine.argv, base, irq);
    // The build's test image never reaches a real modem unless the boot line says so; the
    // program and its UART are not started.
    if (downloads == 1 && carriesTestImage() == 1 && !commandLine.allowTestImage) {
        const char text[] =
            "fwx-pc: this kernel carries a test image, not modem firmware: carry your firmware "
            "with fwx-pack, or build with FWX_LOADER_HEX and FWX_MODEM_CODE_HEX (the boot word "
            "fwx.allowtestimage allows a test modem)\n";
        standardOutputWrite(text, sizeof text - 1);
        machineEnd(kTestImageRefused);
    }
    pciRouteInstall(base, irq);
    if (downloads == 1) {
        noticeMissingUart(base);
    }
    if (debugConsole) {
        lineReportInstall(base);
    }
    sti();
    const int code = fwxMain(commandLine.argc, commandLine.argv);
    machineEnd(static_cast<uint8_t>(code & 0xFF));
}
