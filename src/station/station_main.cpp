#include "station/station_main.h"

#include <memory>

#include "common/shown_text.h"
#include "station/exit_codes.h"
#include "station/fwx_reports.h"
#include "station/plain_log.h"
#include "station/station.h"
#include "station/station_options.h"
#include "station/unit_record.h"

namespace station {
namespace {

// The switch check is a run of fwx that touches no port; it ends at once.
constexpr double kSwitchCheckSeconds = 30.0;

class Setup {
  public:
    Setup(StationSystem& system) : system_(system) {}

    // Says `line` on standard error; returns the exit status of a bad setting.
    int bad(const std::string& line) {
        system_.writeError("fwx-station: " + line + "\n");
        return kExitBadSetting;
    }

    // The slots the options name, else those of the station file.
    fwx::Result<std::vector<Slot>> slots(const StationOptions& options) {
        if (!options.slots.empty()) {
            if (!options.slotsFile.empty()) {
                return Failure{"slots are named on the command line and in --slots " +
                                   fwx::shown(options.slotsFile) + ": name them in one place",
                               kExitBadSetting};
            }
            return options.slots;
        }
        const std::string path =
            options.slotsFile.empty() ? system_.stationFile() : options.slotsFile;
        if (path.empty()) {
            return Failure{
                "no slots: name their devices on the command line, or in a station "
                "file (" +
                    system_.stationFileWords() + ")",
                kExitBadSetting};
        }
        fwx::Result<std::string> text = system_.readStationFile(path);
        if (!text) {
            return Failure{text.failure().message, kExitBadSetting};
        }
        fwx::Result<std::vector<Slot>> slots = slotsFromText(path, *text);
        if (slots && slots->empty()) {
            return Failure{path + ": no slot lines", kExitBadSetting};
        }
        return slots;
    }

    // Whether fwx runs and takes the switches; the failure says why not.
    fwx::Status checkSwitches(const std::string& fwx, const std::vector<std::string>& switches) {
        const fwx::Result<int> unit = system_.start(fwx, switchCheckArguments(switches));
        if (!unit) {
            return Failure{"cannot run " + fwx::shown(fwx) + ": " + unit.failure().message,
                           kExitBadSetting};
        }
        std::string out;
        std::string err;
        const double deadline = system_.now() + kSwitchCheckSeconds;
        while (true) {
            const StationEvent event = system_.wait(deadline);
            if (event.kind == StationEvent::Kind::Output && event.unit == *unit) {
                (event.standardError ? err : out) += event.bytes;
            } else if (event.kind == StationEvent::Kind::Ended && event.unit == *unit) {
                if (event.exitCode == kSwitchesAccepted) {
                    return {};
                }
                const std::string why = failureText(out, err);
                return Failure{fwx::shown(fwx) + " refuses " +
                                   (switches.empty() ? std::string("to start")
                                                     : "the switches " + words(switches)) +
                                   ": " +
                                   (why.empty() ? "exit code " + std::to_string(event.exitCode)
                                                : fwx::visible(why)),
                               kExitBadSetting};
            } else if (event.kind == StationEvent::Kind::Stop ||
                       (event.kind == StationEvent::Kind::Timeout && system_.now() >= deadline)) {
                system_.cut(*unit);
                return Failure{fwx::shown(fwx) + " did not end when asked for its usage",
                               kExitBadSetting};
            }
        }
    }

    // Every device's problem, one line each; in watch mode a device that is not there yet is
    // none.
    std::vector<std::string> deviceProblems(const std::vector<Slot>& slots, bool watch) {
        std::vector<std::string> problems;
        std::vector<std::string> identities(slots.size());
        for (size_t i = 0; i < slots.size(); ++i) {
            const Slot& slot = slots[i];
            const DeviceCheck check = system_.checkDevice(slot.device);
            const std::string named =
                "slot " + fwx::shown(slot.name) + ": " + fwx::shown(slot.device);
            if (!check.problem.empty()) {
                problems.push_back(named + " " + check.problem);
            } else if (!check.present && !watch) {
                problems.push_back(named + " does not exist");
            }
            identities[i] = check.identity;
            for (size_t j = 0; j < i && !check.identity.empty(); ++j) {
                if (identities[j] == check.identity) {
                    problems.push_back("slots " + fwx::shown(slots[j].name) + " and " +
                                       fwx::shown(slot.name) + " are the same device");
                }
            }
        }
        return problems;
    }

  private:
    static std::string words(const std::vector<std::string>& switches) {
        std::string text;
        for (const std::string& word : switches) {
            text += (text.empty() ? "" : " ") + fwx::shown(word);
        }
        return text;
    }

    StationSystem& system_;
};

}  // namespace

int stationMain(const std::vector<std::string>& arguments, StationSystem& system,
                const std::string& version) {
    Setup setup(system);
    StationOptions options;
    if (const fwx::Status parsed = parseStationOptions(arguments, options); !parsed) {
        return setup.bad(parsed.failure().message);
    }
    if (options.help) {
        system.writeOutput(stationUsage(system.deviceExample(), system.stationFileWords()));
        return 0;
    }
    if (options.version) {
        system.writeOutput("fwx-station " + version + "\n");
        return 0;
    }
    fwx::Result<std::vector<Slot>> slots = setup.slots(options);
    if (!slots) {
        return setup.bad(slots.failure().message);
    }
    if (const fwx::Status distinct = checkDistinct(*slots); !distinct) {
        return setup.bad(distinct.failure().message);
    }
    const std::string fwx = options.fwxProgram.empty() ? system.defaultFwx() : options.fwxProgram;
    if (const fwx::Status accepted = setup.checkSwitches(fwx, options.switches); !accepted) {
        return setup.bad(accepted.failure().message);
    }
    const std::vector<std::string> problems = setup.deviceProblems(*slots, options.watch);
    for (const std::string& problem : problems) {
        setup.bad(problem);
    }
    if (!problems.empty()) {
        return kExitBadSetting;
    }
    std::unique_ptr<AppendFile> log;
    std::unique_ptr<AppendFile> csv;
    for (auto [path, file, option] : {std::tuple{&options.logPath, &log, "--log"},
                                      std::tuple{&options.csvPath, &csv, "--csv"}}) {
        if (path->empty()) {
            continue;
        }
        fwx::Result<std::unique_ptr<AppendFile>> opened = system.openAppendFile(*path);
        if (!opened) {
            return setup.bad(std::string(option) + " " + opened.failure().message);
        }
        *file = opened.take();
    }
    if (csv && csv->wasEmpty()) {
        if (const fwx::Status written = csv->append(csvHeader()); !written) {
            return setup.bad("--csv " + written.failure().message);
        }
    }
    if (!options.keepOutput.empty()) {
        if (const fwx::Status made = system.makeFolder(options.keepOutput); !made) {
            return setup.bad("--keep-output " + made.failure().message);
        }
    }
    fwx::Result<std::string> summaries = system.privateFolder();
    if (!summaries) {
        return setup.bad(summaries.failure().message);
    }
    std::unique_ptr<StationDisplay> display;
    if (!options.plain) {
        display = system.makeLiveView();
    }
    if (!display) {
        display = std::make_unique<PlainLog>(
            [&system](const std::string& text) { system.writeOutput(text); });
    }
    StationSettings settings;
    settings.slots = slots.take();
    settings.switches = options.switches;
    settings.fwx = fwx;
    settings.watch = options.watch;
    settings.retries = options.retries;
    settings.keepOutput = options.keepOutput;
    settings.summaries = *summaries;
    Station station(settings, system, *display, log.get(), csv.get());
    return station.run();
}

}  // namespace station
