// The fwx executable: takes its own host options, gathers what is wired to each UART (station
// files, environment, options), builds the PC model from it with the host terminal as its
// console, and runs the program on it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "images/crc.h"
#include "images/images.h"
#include "machines/host/diagnostics.h"
#include "machines/host/environment.h"
#include "machines/host/exit_codes.h"
#include "machines/host/host_options.h"
#include "machines/host/port_settings.h"
#include "machines/host/posix/host_ports.h"
#include "machines/host/posix/port_list.h"
#include "machines/host/posix/posix_system.h"
#include "machines/host/posix/real_time.h"
#include "machines/host/posix/standard_streams.h"
#include "machines/host/posix/terminal_console.h"
#include "machines/host/run_monitor.h"
#include "machines/host/shown_text.h"
#include "machines/host/version_text.h"
#include "machines/host/wiring.h"
#include "machines/pc/machine.h"
#include "runcontrol/options.h"
#include "runcontrol/rundriver.h"
#include "runrecords/records.h"

namespace {

// A host setting fwx cannot run with: it stops before the program starts.
constexpr int kBadHostSetting = host::kExitBadHostSetting;

// The base address of the UART the switches choose, read with the program's own option parser
// (in the way that shows nothing) and put back afterwards. False when the switches end the run
// before a download: a refused switch, the usage text, the credits switch.
bool chosenBase(const std::vector<std::string>& args, uint16_t& base) {
    runRecordsReset();
    bool downloads = true;
    for (size_t i = 1; i < args.size() && downloads; ++i) {
        downloads = checkOption(args[i].c_str()) == ST_PROCEED;
    }
    base = LinkSettings.basePort;
    runRecordsReset();
    return downloads;
}

// Names, on standard error, a device of the chosen port that the download could not open, so
// that the operator can still answer N to the question that follows.
void reportChosenDevice(const std::vector<std::string>& args,
                        const std::vector<host::PortSetting>& ports,
                        host::Diagnostics& diagnostics) {
    uint16_t base = 0;
    // A damaged modem code ends the run before the question, as a refused switch does.
    if (!chosenBase(args, base) || imageCrc() != expectedModemCodeCrc) {
        return;
    }
    for (const host::PortSetting& port : ports) {
        if (port.base != base || host::namesSimulator(port.value)) {
            continue;
        }
        if (port.value.empty()) {
            diagnostics.say(host::portName(base) + " is empty (" + port.source +
                            "), so nothing is wired to it");
            continue;
        }
        const std::string root = host::deviceRoot();
        const std::string file = root == "/" ? port.value : root + port.value;
        std::string problem;
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) {
            problem = errno == ENOENT ? "does not exist" : std::strerror(errno);
        } else if (!S_ISCHR(info.st_mode) || !host::isTerminalDevice(root, info.st_rdev)) {
            problem = "is not a terminal device";
        } else if (::access(file.c_str(), R_OK | W_OK) != 0) {
            const int cause = errno;
            problem = std::string("cannot be opened: ") + std::strerror(cause) +
                      (cause == EACCES ? host::permissionHint(file) : std::string());
        } else {
            const std::string device = host::resolveBelow(root, port.value);
            if (device.rfind("/dev/ttyS", 0) == 0 &&
                host::uartBehind(root, device.substr(5)) == 0) {
                problem = "has no UART behind it";
            }
        }
        if (!problem.empty()) {
            diagnostics.say(host::portName(base) + " is " + host::shown(port.value) + " (" +
                            port.source + "), which " + problem);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    host::reserveStandardStreams();
    host::ignoreWriteSignals();
    host::Diagnostics diagnostics("fwx");
    host::HostOptions options;
    if (const host::Status parsed = host::parseHostOptions(argc, argv, options); !parsed) {
        return diagnostics.report(parsed.failure());
    }
    if (options.help) {
        return host::printAnswer("fwx", host::hostUsage());
    }
    if (options.version) {
        return host::printAnswer("fwx", host::versionText("fwx", FWX_VERSION));
    }
    const host::Result<host::PortSetup> setUp = host::setUpHostPorts(options, options.listPorts);
    if (!setUp) {
        return diagnostics.report(setUp.failure());
    }
    const host::PortSetup& setup = *setUp;
    const std::vector<host::PortSetting>& ports = setup.settings;
    if (options.listPorts) {
        return host::printAnswer("fwx", host::describeSerialDevices(host::deviceRoot(), ports));
    }
    const host::PortPlan& plan = setup.plan;
    for (const std::string& notice : plan.notices) {
        diagnostics.say(notice);
    }
    if (!plan.error.empty()) {
        diagnostics.say(plan.error);
        return kBadHostSetting;
    }
    if (options.summary) {
        if (const host::Status usable = host::checkSummaryFile(options.summaryPath); !usable) {
            return diagnostics.report(usable.failure());
        }
    }
    reportChosenDevice(options.programArgs, ports, diagnostics);
    pc::MachineConfig config;
    config.clock = host::clockModeFor(plan.ports);
    pc::Machine machine(config, std::make_unique<host::TerminalConsole>(diagnostics),
                        std::make_unique<host::HostRealTime>());
    host::PosixSystem system;
    const std::unique_ptr<host::Wiring> wiring =
        host::wirePorts(machine, plan.ports, system, diagnostics);
    host::RunMonitorSettings reports;
    reports.progress = options.progress;
    reports.summaryPath = options.summary ? options.summaryPath : "";
    chosenBase(options.programArgs, reports.base);
    reports.port = host::portName(reports.base);
    for (const host::PortAssignment& port : plan.ports) {
        if (port.base == reports.base) {
            // An unset COM port is the host's serial port of that number.
            const uint8_t com = host::comOfBase(port.base);
            reports.device =
                port.explicitlySet || com == 0 ? port.value : "/dev/ttyS" + std::to_string(com - 1);
        }
    }
    host::RunMonitor monitor(wiring->lineAt(reports.base), reports, diagnostics);
    const int code = machine.run(fwxMain, options.programArgs);
    if (const host::Status written = monitor.finish(code); !written) {
        diagnostics.say("--summary " + written.failure().message);
    }
    return code;
}
