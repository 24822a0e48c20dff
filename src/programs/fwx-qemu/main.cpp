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
// FWX_QEMU_KERNEL names another kernel, FWX_QEMU_ISO boots a CD image through the firmware and
// its boot menu instead (switches and tvk.cfg then come from the menu), FWX_QEMU_FIRMWARE=uefi
// boots either through UEFI firmware (OVMF on QEMU's q35 PC) rather than the BIOS,
// FWX_QEMU_SCREEN=FILE writes the guest's last screen there as text, FWX_QEMU_MACHINE and
// FWX_QEMU_CPU choose another PC (isapc) and CPU (486, pentium), FWX_QEMU_DISPLAY=curses
// shows the guest's screen in the terminal (and takes the keyboard; standard output follows
// when QEMU has ended).
#include <string>
#include <vector>

#include "machines/host/answer.h"
#include "machines/host/diagnostics.h"
#include "machines/host/host_options.h"
#include "machines/host/posix/host_ports.h"
#include "machines/host/posix/port_list.h"
#include "machines/host/posix/standard_streams.h"
#include "machines/host/version_text.h"
#include "machines/qemu/child_process.h"
#include "machines/qemu/qemu_command.h"
#include "machines/qemu/qemu_session.h"
#include "machines/qemu/session_setup.h"
#include "runcontrol/host_queries.h"

namespace {

using fwxqemu::kExitBadSetting;

const char* const kUsageHead =
    "Usage: fwx-qemu [HOST OPTIONS] [/c=n] [/i=n] [/a=hex] [/b=rate] [/q] [/p] [/?]\n"
    "\n"
    "Runs the bare PC kernel (fwx-pc) in qemu-system-i386 as if it were fwx: the same\n"
    "switches, ports, station files, standard output and exit status.\n"
    "\n";
const char* const kUsageTail =
    "Environment: FWX_COMn and FWX_PORT_<hex> as for fwx; FWX_QEMU_KERNEL,\n"
    "FWX_QEMU_ISO, FWX_QEMU_FIRMWARE (bios, uefi or uefi-secure-boot),\n"
    "FWX_QEMU_MACHINE, FWX_QEMU_CPU and FWX_QEMU_DISPLAY choose the kernel, a boot\n"
    "image, the firmware, QEMU's PC, its CPU and a display; FWX_QEMU_SCREEN=FILE\n"
    "writes the guest's last screen there.\n"
    "Exit status: the downloader's, 70 after a CPU exception in the guest, 71 when\n"
    "QEMU could not run or ended without an exit code, 64 for a bad setting.\n";

int run(int argc, char** argv) {
    host::Diagnostics diagnostics("fwx-qemu");
    host::HostOptions options;
    if (const host::Status parsed = host::parseHostOptions(argc, argv, options, "fwx-qemu");
        !parsed) {
        diagnostics.say(parsed.failure().message);
        return kExitBadSetting;
    }
    if (options.progress || options.summary) {
        diagnostics.say(std::string(options.progress ? "--progress" : "--summary") +
                        " is fwx's own; fwx-qemu has no run reports");
        return kExitBadSetting;
    }
    if (options.help) {
        return host::printAnswer(
            std::string(kUsageHead) + host::hostOptionLines(host::posixNaming()) + kUsageTail,
            diagnostics);
    }
    if (options.version) {
        return host::printAnswer(host::versionText("fwx-qemu", FWX_VERSION), diagnostics);
    }
    // --port DEVICE wires the UART the switches choose, as the program reads them.
    std::vector<const char*> words;
    for (const std::string& arg : options.programArgs) {
        words.push_back(arg.c_str());
    }
    uint16_t chosenBase = 0;
    uint8_t chosenIrq = 0;
    chosenUart(static_cast<int>(words.size()), words.data(), chosenBase, chosenIrq);
    host::placeChosenPort(options.ports, chosenBase);
    const host::Result<host::PortSetup> setUp = host::setUpHostPorts(options, options.listPorts);
    if (!setUp) {
        diagnostics.say(setUp.failure().message);
        return kExitBadSetting;
    }
    const host::PortSetup& setup = *setUp;
    if (options.listPorts) {
        return host::printAnswer(host::describeSerialDevices(host::deviceRoot(), setup.settings),
                                 diagnostics);
    }

    fwxqemu::SessionSettings session;
    session.diagnostics = &diagnostics;
    if (!fwxqemu::planFromEnvironment(session.plan, diagnostics)) {
        return kExitBadSetting;
    }
    fwx::Result<std::string> commandLine = fwxqemu::kernelCommandLine(
        std::vector<std::string>(options.programArgs.begin() + 1, options.programArgs.end()));
    if (!commandLine) {
        diagnostics.say(commandLine.failure().message);
        return kExitBadSetting;
    }
    session.plan.kernelCommandLine = commandLine.take();

    const host::PortPlan& ports = setup.plan;
    for (const std::string& notice : ports.notices) {
        diagnostics.say(notice);
    }
    if (!ports.error.empty()) {
        diagnostics.say(ports.error);
        return kExitBadSetting;
    }
    const std::vector<fwxqemu::SimRequest> sims =
        fwxqemu::boardsOfPorts(ports, session.plan, diagnostics);

    fwxqemu::SessionParts parts;
    if (const int failed = parts.prepare(session, sims); failed != 0) {
        return failed;
    }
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
