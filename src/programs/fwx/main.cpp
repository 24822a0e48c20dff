// The fwx executable: takes its own host options, gathers what is wired to each UART (station
// files, environment, options), builds the PC model from it with the host terminal as its
// console, and runs the program on it. What differs between hosts is in host_entry.h.
#include <memory>
#include <string>
#include <vector>

#include "host_entry.h"
#include "images/crc.h"
#include "images/images.h"
#include "machines/host/answer.h"
#include "machines/host/diagnostics.h"
#include "machines/host/environment.h"
#include "machines/host/exit_codes.h"
#include "machines/host/host_options.h"
#include "machines/host/port_settings.h"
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
        if (const std::string problem = entry::deviceProblem(port.value); !problem.empty()) {
            diagnostics.say(host::portName(base) + " is " + host::shown(port.value) + " (" +
                            port.source + "), which " + problem);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    entry::prepareProcess();
    host::Diagnostics diagnostics("fwx");
    host::HostOptions options;
    if (const host::Status parsed = host::parseHostOptions(argc, argv, options); !parsed) {
        return diagnostics.report(parsed.failure());
    }
    if (options.help) {
        return host::printAnswer(host::hostUsage(), diagnostics);
    }
    if (options.version) {
        return host::printAnswer(host::versionText("fwx", FWX_VERSION), diagnostics);
    }
    const host::Result<host::PortSetup> setUp = entry::setUpPorts(options, options.listPorts);
    if (!setUp) {
        return diagnostics.report(setUp.failure());
    }
    const host::PortSetup& setup = *setUp;
    const std::vector<host::PortSetting>& ports = setup.settings;
    if (options.listPorts) {
        return host::printAnswer(entry::listPorts(ports), diagnostics);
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
    pc::Machine machine(config, entry::makeConsole(diagnostics), entry::makeClock());
    const std::unique_ptr<host::HostSystem> system = entry::makeSystem();
    const std::unique_ptr<host::Wiring> wiring =
        host::wirePorts(machine, plan, *system, diagnostics);
    host::RunMonitorSettings reports;
    reports.progress = options.progress;
    reports.summaryPath = options.summary ? options.summaryPath : "";
    chosenBase(options.programArgs, reports.base);
    reports.port = host::portName(reports.base);
    for (const host::PortAssignment& port : plan.ports) {
        if (port.base == reports.base) {
            reports.device = port.device;
        }
    }
    host::RunMonitor monitor(wiring->lineAt(reports.base), reports, diagnostics);
    const int code = machine.run(fwxMain, options.programArgs);
    if (const host::Status written = monitor.finish(code); !written) {
        diagnostics.say("--summary " + written.failure().message);
    }
    return code;
}
