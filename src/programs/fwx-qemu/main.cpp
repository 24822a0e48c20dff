// fwx-qemu: runs the bare PC kernel (fwx-pc) in qemu-system-i386 as if it were fwx.
//
// The same switches reach the program through the kernel command line; the same port
// variables wire QEMU serial boards at their base and IRQ to host ttys, and "sim" or
// "sim:<options>" to a simulated modem (fwx-modem) on a pty of its own. An unset FWX_COMn
// wires nothing: the guest has no board at that address, as a PC without it (on fwx an unset
// variable means the host's /dev/ttyS port, which a guest that merely rehearses should not
// take over unasked). A regular file tvk.cfg in the current directory goes to the guest as a
// boot module. The exit code is the program's, 70 after a CPU exception in the guest, 71 when
// QEMU could not run or ended without the program's exit code, 64 for a bad setting.
//
// FWX_QEMU_KERNEL names another kernel, FWX_QEMU_ISO boots a CD image through the BIOS and its
// boot menu instead (switches and tvk.cfg then come from the menu), FWX_QEMU_MACHINE and
// FWX_QEMU_CPU choose another PC (isapc) and CPU (486, pentium), FWX_QEMU_DISPLAY=curses
// shows the guest's screen in the terminal (and takes the keyboard; standard output follows
// when QEMU has ended).
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "images/images.h"
#include "machines/host/environment.h"
#include "machines/host/host_options.h"
#include "machines/host/port_settings.h"
#include "machines/host/posix/host_ports.h"
#include "machines/host/posix/port_list.h"
#include "machines/host/posix/standard_streams.h"
#include "machines/host/version_text.h"
#include "machines/qemu/board_relay.h"
#include "machines/qemu/line_reports.h"
#include "machines/qemu/qemu_command.h"
#include "machines/qemu/qemu_session.h"
#include "modem/settings.h"

namespace {

using fwxqemu::kExitBadSetting;
using fwxqemu::kExitNoExitCode;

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

// A simulated modem asked for by a port variable.
struct SimRequest {
    fwxqemu::SerialBoard board;
    std::string variable;
    std::string options;
};

constexpr const char* kFolderPrefix = "fwx-qemu-";
// The file in a private folder that names the process it belongs to.
constexpr const char* kOwnerFile = "owner";

// Removes the private folders of earlier runs that were killed before they could (SIGKILL):
// this user's folders whose owner file names a process that no longer exists.
void removeAbandonedFolders(const std::string& base) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        const std::string name = entry.path().filename().string();
        struct stat info {};
        if (name.rfind(kFolderPrefix, 0) != 0 || lstat(entry.path().c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
            continue;
        }
        std::ifstream owner(entry.path() / kOwnerFile);
        long pid = 0;
        if (owner >> pid && pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

// A private folder under TMPDIR (or /tmp when TMPDIR's path holds a space or a comma, which
// QEMU's module list cannot carry), with an owner file naming this process.
std::string makeTempDir() {
    std::string base = environment("TMPDIR");
    if (base.empty() || base.find_first_of(" ,") != std::string::npos) {
        base = "/tmp";
    }
    removeAbandonedFolders(base);
    std::string pattern = base + "/" + kFolderPrefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    std::ofstream(pattern + "/" + kOwnerFile) << getpid() << "\n";
    return pattern;
}

// The folder and everything in it, removed when this goes away.
struct TempDir {
    std::string path;
    ~TempDir() {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

// Starts fwx-modem on a pty of its own, one more of `modems`, and waits (five seconds at most)
// for the path it serves. Empty when it did not come up.
std::string startModem(std::vector<fwxqemu::Child>& modems, const SimRequest& sim,
                       const std::string& dir) {
    const std::string out = dir + "/modem" + std::to_string(modems.size() + 1) + ".out";
    std::vector<std::string> args = {ownFolder() + "/fwx-modem"};
    if (!sim.options.empty()) {
        args.push_back(sim.options);
    }
    fwx::Result<fwxqemu::Child> started = fwxqemu::Child::start(args, true, out);
    if (!started) {
        std::fprintf(stderr, "fwx-qemu: %s: cannot run %s: %s\n", sim.variable.c_str(),
                     args[0].c_str(), started.failure().message.c_str());
        return "";
    }
    fwxqemu::Child& modem = modems.emplace_back(started.take());
    const std::string prefix = "fwx-modem: serving ";
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream in(out);
        std::string line;
        if (std::getline(in, line) && line.rfind(prefix, 0) == 0 && !in.eof()) {
            return line.substr(prefix.size());
        }
        if (modem.ended() || fwxqemu::endingSignal() != 0) {
            break;
        }
        usleep(10'000);
    }
    std::fprintf(stderr, "fwx-qemu: %s: the simulated modem did not start\n", sim.variable.c_str());
    return "";
}

// The display QEMU shows the guest's screen on: none unless FWX_QEMU_DISPLAY names one.
bool displayFromEnvironment(std::string& display) {
    display = environment("FWX_QEMU_DISPLAY");
    if (display.empty()) {
        display = "none";
    }
    for (const char* known : {"none", "curses", "gtk", "sdl"}) {
        if (display == known) {
            return true;
        }
    }
    std::fprintf(stderr, "fwx-qemu: FWX_QEMU_DISPLAY=%s: not none, curses, gtk or sdl\n",
                 display.c_str());
    return false;
}

const char* const kUsageHead =
    "Usage: fwx-qemu [HOST OPTIONS] [/c=n] [/i=n] [/a=hex] [/b=rate] [/q] [/p] [/?]\n"
    "\n"
    "Runs the bare PC kernel (fwx-pc) in qemu-system-i386 as if it were fwx: the same\n"
    "switches, ports, station files, standard output and exit status.\n"
    "\n";
const char* const kUsageTail =
    "Environment: FWX_COMn and FWX_PORT_<hex> as for fwx; FWX_QEMU_KERNEL,\n"
    "FWX_QEMU_ISO, FWX_QEMU_MACHINE, FWX_QEMU_CPU and FWX_QEMU_DISPLAY choose the\n"
    "kernel, a boot image, QEMU's PC, its CPU and a display.\n"
    "Exit status: the downloader's, 70 after a CPU exception in the guest, 71 when\n"
    "QEMU could not run or ended without an exit code, 64 for a bad setting.\n";

int run(int argc, char** argv) {
    host::HostOptions options;
    if (const host::Status parsed = host::parseHostOptions(argc, argv, options, "fwx-qemu");
        !parsed) {
        std::fprintf(stderr, "fwx-qemu: %s\n", parsed.failure().message.c_str());
        return kExitBadSetting;
    }
    if (options.progress || options.summary) {
        std::fprintf(stderr, "fwx-qemu: %s is fwx's own; fwx-qemu has no run reports\n",
                     options.progress ? "--progress" : "--summary");
        return kExitBadSetting;
    }
    if (options.help) {
        return host::printAnswer("fwx-qemu",
                                 std::string(kUsageHead) + host::kHostOptionLines + kUsageTail);
    }
    if (options.version) {
        return host::printAnswer("fwx-qemu", host::versionText("fwx-qemu", FWX_VERSION));
    }
    const host::Result<host::PortSetup> setUp = host::setUpHostPorts(options, options.listPorts);
    if (!setUp) {
        std::fprintf(stderr, "fwx-qemu: %s\n", setUp.failure().message.c_str());
        return kExitBadSetting;
    }
    const host::PortSetup& setup = *setUp;
    if (options.listPorts) {
        return host::printAnswer("fwx-qemu",
                                 host::describeSerialDevices(host::deviceRoot(), setup.settings));
    }

    fwxqemu::SessionSettings session;
    fwxqemu::QemuPlan& plan = session.plan;
    if (!displayFromEnvironment(plan.display)) {
        return kExitBadSetting;
    }
    plan.bootImage = environment("FWX_QEMU_ISO");
    plan.machine = environment("FWX_QEMU_MACHINE");
    plan.cpu = environment("FWX_QEMU_CPU");
    plan.kernel = environment("FWX_QEMU_KERNEL");
    if (plan.kernel.empty()) {
        // Beside this executable in a build tree; in the library folder where it is installed.
        plan.kernel = ownFolder() + "/fwx-pc";
        struct stat found {};
        if (stat(plan.kernel.c_str(), &found) != 0) {
            plan.kernel = ownFolder() + "/../lib/fwx/fwx-pc";
        }
    }
    fwx::Result<std::string> commandLine = fwxqemu::kernelCommandLine(
        std::vector<std::string>(options.programArgs.begin() + 1, options.programArgs.end()));
    if (!commandLine) {
        std::fprintf(stderr, "fwx-qemu: %s\n", commandLine.failure().message.c_str());
        return kExitBadSetting;
    }
    plan.kernelCommandLine = commandLine.take();

    const host::PortPlan& ports = setup.plan;
    for (const std::string& notice : ports.notices) {
        std::fprintf(stderr, "fwx-qemu: %s\n", notice.c_str());
    }
    if (!ports.error.empty()) {
        std::fprintf(stderr, "fwx-qemu: %s\n", ports.error.c_str());
        return kExitBadSetting;
    }
    std::vector<SimRequest> sims;
    for (const host::PortAssignment& port : ports.ports) {
        if (!port.explicitlySet || port.value.empty()) {
            continue;
        }
        fwxqemu::SerialBoard board{port.base, port.irq, port.value};
        if (std::string simOptions; host::namesSimulator(port.value, simOptions)) {
            if (port.simulated && port.simFast) {
                std::fprintf(stderr,
                             "fwx-qemu: %s asks for the simulated modem in virtual time; beside "
                             "QEMU it runs in real time\n",
                             port.source.c_str());
            }
            sims.push_back(SimRequest{board, port.source, simOptions});
        } else {
            plan.boards.push_back(board);
        }
    }

    TempDir temp{makeTempDir()};
    if (temp.path.empty()) {
        std::fprintf(stderr, "fwx-qemu: cannot make a private folder: %s\n", std::strerror(errno));
        return kExitNoExitCode;
    }
    session.tempDir = temp.path;
    plan.standardOutput = temp.path + "/stdout";
    plan.exitCode = temp.path + "/exitcode";
    plan.qmpSocket = temp.path + "/qmp";

    struct stat script {};
    if (plan.bootImage.empty() && stat("tvk.cfg", &script) == 0 && S_ISREG(script.st_mode)) {
        // A copy in the private folder: the module's name is its file name, and the path of
        // the current directory may hold what QEMU's module list cannot carry.
        plan.module = temp.path + "/tvk.cfg";
        std::error_code copyError;
        std::filesystem::copy_file("tvk.cfg", plan.module, copyError);
        if (copyError) {
            std::fprintf(stderr, "fwx-qemu: tvk.cfg: %s\n", copyError.message().c_str());
            return kExitNoExitCode;
        }
    }

    std::vector<fwxqemu::Child> modems;
    for (const SimRequest& sim : sims) {
        const std::string pty = startModem(modems, sim, temp.path);
        if (pty.empty()) {
            return kExitNoExitCode;
        }
        std::fprintf(stderr, "fwx-qemu: %s is the simulated modem on %s\n", sim.variable.c_str(),
                     pty.c_str());
        fwxqemu::SerialBoard board = sim.board;
        board.tty = pty;
        plan.boards.push_back(board);
    }

    // Every board reaches its tty through a relay that gives the line its character time, at
    // the rates the kernel reports (or, for a boot image, QEMU's trace).
    std::vector<uint16_t> bases;
    for (const fwxqemu::SerialBoard& board : plan.boards) {
        bases.push_back(board.base);
    }
    fwx::Result<fwxqemu::LineReports> reports =
        fwxqemu::LineReports::create(!plan.bootImage.empty(), bases);
    if (!reports) {
        std::fprintf(stderr, "fwx-qemu: %s\n", reports.failure().message.c_str());
        return kExitNoExitCode;
    }
    plan.lineReportFd = reports->qemuSideFd();
    plan.serialTraceFd = reports->qemuTraceFd();
    session.reports = &*reports;
    std::vector<std::unique_ptr<fwxqemu::BoardRelay>> relays;
    for (fwxqemu::SerialBoard& board : plan.boards) {
        fwx::Result<std::unique_ptr<fwxqemu::BoardRelay>> relay =
            fwxqemu::BoardRelay::create(board.base, board.tty, *reports);
        if (!relay) {
            std::fprintf(stderr, "fwx-qemu: %s\n", relay.failure().message.c_str());
            return kExitNoExitCode;
        }
        relays.push_back(relay.take());
        board.chardevFd = relays.back()->qemuSideFd();
        session.relays.push_back(relays.back().get());
    }

    // A display that shows the guest takes the terminal: its keyboard is QEMU's own, and
    // standard output waits for the end rather than writing over the screen.
    const bool displayed = plan.display != "none";
    session.forwardKeys = !displayed;
    session.holdOutput = displayed && isatty(STDOUT_FILENO) != 0;
    return fwxqemu::runSession(session);
}

}  // namespace

int main(int argc, char** argv) {
    host::reserveStandardStreams();
    fwxqemu::catchEndingSignals();
    const int code = run(argc, argv);
    // Everything run() started is stopped and its folder removed by now.
    if (fwxqemu::endingSignal() != 0) {
        fwxqemu::reraise(fwxqemu::endingSignal());
    }
    return code;
}
