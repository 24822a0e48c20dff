#include "machines/qemu/session_setup.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "machines/host/port_settings.h"

namespace fwxqemu {

namespace {

// The folder this executable is in, where the build puts fwx-pc and fwx-modem beside it.
std::string ownFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The display QEMU shows the guest's screen on: none unless FWX_QEMU_DISPLAY names one.
bool displayFromEnvironment(std::string& display, host::Diagnostics& diagnostics) {
    display = environment("FWX_QEMU_DISPLAY");
    if (display.empty()) {
        display = "none";
    }
    for (const char* known : {"none", "curses", "gtk", "sdl"}) {
        if (display == known) {
            return true;
        }
    }
    diagnostics.say("FWX_QEMU_DISPLAY=" + display + ": not none, curses, gtk or sdl");
    return false;
}

// Debian's OVMF (package ovmf): the firmware's code and the variables a run starts from, with
// Secure Boot off, and with Microsoft's keys enrolled and Secure Boot on.
constexpr const char* kOvmfFolder = "/usr/share/OVMF/";

// The firmware FWX_QEMU_FIRMWARE names: bios (the default), uefi or uefi-secure-boot.
bool firmwareFromEnvironment(QemuPlan& plan, host::Diagnostics& diagnostics) {
    const std::string firmware = environment("FWX_QEMU_FIRMWARE");
    if (firmware.empty() || firmware == "bios") {
        plan.firmware = Firmware::Bios;
    } else if (firmware == "uefi") {
        plan.firmware = Firmware::Uefi;
        plan.firmwareCode = std::string(kOvmfFolder) + "OVMF_CODE_4M.fd";
    } else if (firmware == "uefi-secure-boot") {
        plan.firmware = Firmware::UefiSecureBoot;
        plan.firmwareCode = std::string(kOvmfFolder) + "OVMF_CODE_4M.secboot.fd";
    } else {
        diagnostics.say("FWX_QEMU_FIRMWARE=" + firmware + ": not bios, uefi or uefi-secure-boot");
        return false;
    }
    return true;
}

// A file that the build puts beside this executable and the package in its library folder.
std::string besideOrInstalled(const std::string& name) {
    std::string path = ownFolder() + "/" + name;
    struct stat found {};
    if (stat(path.c_str(), &found) != 0) {
        path = ownFolder() + "/../lib/fwx/" + name;
    }
    return path;
}

// Under UEFI, the boot folder QEMU makes a disk of: GRUB as the removable media boot file,
// the kernel, tvk.cfg's copy and the menu with the run's command line. False, said through
// `diagnostics`, when a file cannot be put there.
bool makeBootFolder(QemuPlan& plan, const std::string& folder, host::Diagnostics& diagnostics) {
    std::error_code error;
    std::filesystem::create_directories(folder + "/EFI/BOOT", error);
    const std::string grub = besideOrInstalled("fwx-pc-boot.efi");
    for (const auto& [from, to] : {std::pair{grub, folder + "/EFI/BOOT/BOOTX64.EFI"},
                                   std::pair{plan.kernel, folder + "/fwx-pc"}}) {
        if (!error) {
            std::filesystem::copy_file(from, to, error);
        }
        if (error) {
            diagnostics.say(from + ": " + error.message());
            return false;
        }
    }
    std::string module;
    if (!plan.module.empty()) {
        std::filesystem::copy_file(plan.module, folder + "/tvk.cfg", error);
        module = "/tvk.cfg";
    }
    std::ofstream(folder + "/fwx-qemu.cfg")
        << grubBootMenu("/fwx-pc", plan.kernelCommandLine, module);
    plan.bootFolder = folder;
    return !error;
}

}  // namespace

bool planFromEnvironment(QemuPlan& plan, host::Diagnostics& diagnostics) {
    if (!displayFromEnvironment(plan.display, diagnostics) ||
        !firmwareFromEnvironment(plan, diagnostics)) {
        return false;
    }
    plan.bootImage = environment("FWX_QEMU_ISO");
    plan.machine = environment("FWX_QEMU_MACHINE");
    plan.cpu = environment("FWX_QEMU_CPU");
    plan.kernel = environment("FWX_QEMU_KERNEL");
    if (plan.kernel.empty()) {
        // Beside this executable in a build tree; in the library folder where it is installed.
        plan.kernel = besideOrInstalled("fwx-pc");
    }
    return true;
}

std::vector<SimRequest> boardsOfPorts(const host::PortPlan& ports, QemuPlan& plan,
                                      host::Diagnostics& diagnostics) {
    std::vector<SimRequest> sims;
    for (const host::PortAssignment& port : ports.ports) {
        if (!port.explicitlySet || port.value.empty()) {
            continue;
        }
        SerialBoard board{port.base, port.irq, port.value};
        if (std::string simOptions; host::namesSimulator(port.value, simOptions)) {
            if (port.simulated && port.simFast) {
                diagnostics.say(port.source +
                                " asks for the simulated modem in virtual time; beside QEMU it "
                                "runs in real time");
            }
            sims.push_back(SimRequest{board, port.source, simOptions});
        } else {
            plan.boards.push_back(board);
        }
    }
    // FWX_QEMU_PCI_SERIAL wires a PCI serial card, and the kernel is told to drive the first
    // card it finds (fwx.pci).
    if (const std::string card = environment("FWX_QEMU_PCI_SERIAL"); !card.empty()) {
        SerialBoard board{LineReports::kAnyBase, 0, card};
        board.pci = true;
        if (std::string simOptions; host::namesSimulator(card, simOptions)) {
            sims.push_back(SimRequest{board, "FWX_QEMU_PCI_SERIAL", simOptions});
        } else {
            plan.boards.push_back(board);
        }
        plan.kernelCommandLine += " fwx.pci";
    }
    // The test image may reach the guest's modems when they are all simulated (plan.boards
    // holds the ttys alone so far) or FWX_ALLOW_TEST_IMAGE=1 says so: the kernel refuses it
    // otherwise.
    if (ports.allowTestImage || plan.boards.empty()) {
        plan.kernelCommandLine += " fwx.allowtestimage";
    }
    return sims;
}

int SessionParts::prepare(SessionSettings& session, const std::vector<SimRequest>& sims) {
    QemuPlan& plan = session.plan;
    host::Diagnostics& diagnostics = *session.diagnostics;
    temp_.path = makeTempDir(environment("TMPDIR"));
    if (temp_.path.empty()) {
        const int error = errno;
        diagnostics.say(std::string("cannot make a private folder: ") + std::strerror(error));
        return kExitNoExitCode;
    }
    session.tempDir = temp_.path;
    plan.standardOutput = temp_.path + "/stdout";
    plan.exitCode = temp_.path + "/exitcode";
    plan.qmpSocket = temp_.path + "/qmp";

    struct stat script {};
    if (plan.bootImage.empty() && stat("tvk.cfg", &script) == 0 && S_ISREG(script.st_mode)) {
        // A copy in the private folder: the module's name is its file name, and the path of
        // the current directory may hold what QEMU's module list cannot carry.
        plan.module = temp_.path + "/tvk.cfg";
        std::error_code copyError;
        std::filesystem::copy_file("tvk.cfg", plan.module, copyError);
        if (copyError) {
            diagnostics.say("tvk.cfg: " + copyError.message());
            return kExitNoExitCode;
        }
    }

    if (plan.firmware != Firmware::Bios) {
        // Each run starts from the firmware's own variables, and changes only its copy.
        const std::string vars =
            plan.firmware == Firmware::Uefi ? "OVMF_VARS_4M.fd" : "OVMF_VARS_4M.ms.fd";
        plan.firmwareVars = temp_.path + "/" + vars;
        std::error_code copyError;
        std::filesystem::copy_file(std::string(kOvmfFolder) + vars, plan.firmwareVars, copyError);
        if (copyError) {
            diagnostics.say(std::string("the UEFI firmware: ") + kOvmfFolder + vars + ": " +
                            copyError.message() + " (package ovmf)");
            return kExitNoExitCode;
        }
        if (plan.bootImage.empty() && !makeBootFolder(plan, temp_.path + "/boot", diagnostics)) {
            return kExitNoExitCode;
        }
    }
    session.screenFile = environment("FWX_QEMU_SCREEN");
    plan.exitDevice = session.screenFile.empty();

    for (const SimRequest& sim : sims) {
        const std::string pty =
            startModem(modems_, sim, ownFolder() + "/fwx-modem", temp_.path, diagnostics);
        if (pty.empty()) {
            return kExitNoExitCode;
        }
        diagnostics.say(sim.variable + " is the simulated modem on " + pty);
        SerialBoard board = sim.board;
        board.tty = pty;
        plan.boards.push_back(board);
    }

    // Every board reaches its tty through a relay that gives the line its character time, at
    // the rates the kernel reports (or, for a boot image, QEMU's trace).
    std::vector<uint16_t> bases;
    for (const SerialBoard& board : plan.boards) {
        bases.push_back(board.base);
    }
    fwx::Result<LineReports> reports = LineReports::create(!plan.bootImage.empty(), bases);
    if (!reports) {
        diagnostics.say(reports.failure().message);
        return kExitNoExitCode;
    }
    reports_.emplace(reports.take());
    plan.lineReportFd = reports_->qemuSideFd();
    plan.serialTraceFd = reports_->qemuTraceFd();
    session.reports = &*reports_;
    for (SerialBoard& board : plan.boards) {
        fwx::Result<std::unique_ptr<BoardRelay>> relay =
            BoardRelay::create(board.base, board.tty, *reports_, diagnostics);
        if (!relay) {
            diagnostics.say(relay.failure().message);
            return kExitNoExitCode;
        }
        relays_.push_back(relay.take());
        board.chardevFd = relays_.back()->qemuSideFd();
        session.relays.push_back(relays_.back().get());
    }

    // A display that shows the guest takes the terminal: its keyboard is QEMU's own, and
    // standard output waits for the end rather than writing over the screen.
    const bool displayed = plan.display != "none";
    session.forwardKeys = !displayed;
    session.holdOutput = displayed && isatty(STDOUT_FILENO) != 0;
    if (!plan.bootImage.empty() && !displayed) {
        // Booted through the image's menu, the program has only the guest's screen to say
        // anything on.
        std::fprintf(stderr,
                     "fwx-qemu: a boot image shows the run only on the guest's screen: "
                     "FWX_QEMU_DISPLAY=curses shows it in this terminal; without a display its "
                     "last screen is written on standard output when the run ends\n");
    }
    return 0;
}

}  // namespace fwxqemu
