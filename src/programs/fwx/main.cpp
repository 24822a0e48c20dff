// The fwx executable: takes its own host options, gathers what is wired to each UART (station
// files, environment, options), builds the PC model from it with the host terminal as its
// console, and runs the program on it. What differs between hosts is in host_entry.h.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host_entry.h"
#include "machines/host/answer.h"
#include "machines/host/chosen_port.h"
#include "machines/host/diagnostics.h"
#include "machines/host/environment.h"
#include "machines/host/exit_codes.h"
#include "machines/host/host_options.h"
#include "machines/host/port_settings.h"
#include "machines/host/run_monitor.h"
#include "machines/host/test_image_guard.h"
#include "machines/host/version_text.h"
#include "machines/host/wiring.h"
#include "machines/pc/machine.h"
#include "runcontrol/host_queries.h"
#include "runcontrol/rundriver.h"
#include "runrecords/status.h"

namespace {

// A host setting fwx cannot run with: it stops before the program starts.
constexpr int kBadHostSetting = host::kExitBadHostSetting;

// The UART the switches choose, and whether the run goes on to a download.
struct Chosen {
    uint16_t base = 0;
    bool downloads = false;
};

Chosen chooseUart(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    Chosen chosen;
    uint8_t irq = 0;
    chosen.downloads =
        chosenUart(static_cast<int>(argv.size()), argv.data(), chosen.base, irq) == 1;
    return chosen;
}

// What the program shows for the status its exit code stands for, without the blanks and
// newlines around it.
std::string statusText(int exitCode) {
    const auto status = static_cast<StatusNumber>(exitCode == 0 ? ST_SUCCESS : exitCode);
    const char* text = nullptr;
    char formatted[160];
    if (statusMessage(status, &text) == 1) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(formatted, sizeof formatted, text, static_cast<int>(status));
#pragma GCC diagnostic pop
        text = formatted;
    }
    std::string shown = text;
    const size_t first = shown.find_first_not_of(" \n");
    const size_t last = shown.find_last_not_of(" \n");
    return first == std::string::npos ? std::string() : shown.substr(first, last - first + 1);
}

// Ends a run before the program starts: says why and writes the summary with the reason.
int refuse(host::RunMonitor& monitor, host::Diagnostics& diagnostics, const std::string& why) {
    diagnostics.say(why);
    host::RunEnding ending;
    ending.exitCode = kBadHostSetting;
    ending.error = why;
    if (const host::Status written = monitor.finish(ending); !written) {
        diagnostics.say("--summary " + written.failure().message);
    }
    return kBadHostSetting;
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
    const Chosen chosen = chooseUart(options.programArgs);
    host::placeChosenPort(options.ports, chosen.base);
    const host::Result<host::PortSetup> setUp = entry::setUpPorts(options, options.listPorts);
    if (options.listPorts) {
        return setUp ? host::printAnswer(entry::listPorts(setUp->settings), diagnostics)
                     : diagnostics.report(setUp.failure());
    }
    const std::unique_ptr<host::HostSystem> system = entry::makeSystem();
    host::RunMonitorSettings reports;
    reports.progress = options.progress;
    reports.summaryPath = options.summary ? options.summaryPath : "";
    reports.version = FWX_VERSION;
    host::RunMonitor monitor(reports, diagnostics);
    if (const host::Status opened = monitor.openSummary(*system); !opened) {
        return diagnostics.report(opened.failure());
    }
    monitor.setPort(host::portName(chosen.base), chosen.base, "");
    if (!setUp) {
        return refuse(monitor, diagnostics, setUp.failure().message);
    }
    const host::PortSetup& setup = *setUp;
    for (const host::PortSetting& port : setup.settings) {
        if (port.base == chosen.base) {
            monitor.setPort(host::portName(chosen.base), chosen.base, port.value);
        }
    }
    const host::PortPlan& plan = setup.plan;
    for (const std::string& notice : plan.notices) {
        diagnostics.say(notice);
    }
    if (!plan.error.empty()) {
        return refuse(monitor, diagnostics, plan.error);
    }
    if (chosen.downloads) {
        const host::DeviceFacts facts{entry::deviceProblem, entry::serialDevices};
        const std::vector<std::string> args(options.programArgs.begin() + 1,
                                            options.programArgs.end());
        const host::PortCheck check =
            host::checkChosenPort(setup.settings, options.ports, chosen.base, "fwx", args, facts);
        for (const std::string& notice : check.notices) {
            diagnostics.say(notice);
        }
        if (!check.refusal.empty()) {
            return refuse(monitor, diagnostics, check.refusal);
        }
        if (const std::string refusal =
                host::testImageRefusal(plan, chosen.base, carriesTestImage() == 1, "fwx");
            !refusal.empty()) {
            return refuse(monitor, diagnostics, refusal);
        }
    }
    pc::MachineConfig config;
    config.clock = host::clockModeFor(plan.ports);
    pc::Machine machine(config, entry::makeConsole(diagnostics), entry::makeClock());
    const std::unique_ptr<host::Wiring> wiring =
        host::wirePorts(machine, plan, *system, diagnostics);
    monitor.watch(wiring->lineAt(chosen.base));
    monitor.watchDevice(wiring->deviceAt(chosen.base));
    host::RunEnding ending;
    ending.exitCode = machine.run(fwxMain, options.programArgs);
    ending.programRan = true;
    ending.statusText = statusText(ending.exitCode);
    if (const host::Status written = monitor.finish(ending); !written) {
        diagnostics.say("--summary " + written.failure().message);
    }
    return ending.exitCode;
}
