#include "station/station.h"

#include <algorithm>
#include <cstdio>

#include "station/exit_codes.h"
#include "station/plain_log.h"
#include "station/view_layout.h"

namespace station {
namespace {

// A unit just plugged in is given this long for its adapter to come up (udev to name it, the
// driver to set its modes) before fwx opens it.
constexpr double kSettleSeconds = 0.5;
// Watch mode looks at every device this often besides the system's notifications, for a
// change that no notification tells (a link whose pty went away).
constexpr double kDeviceCheckSeconds = 2.0;
// fwx waits for the modem's erase reports as long as they take: a unit that went away during
// that wait is cut once it has been gone this long, which cuts no modem mid-flash.
constexpr double kGoneGraceSeconds = 20.0;
// The question before cutting stands this long; an answer sooner than kAnswerAfterSeconds
// after it was shown is taken as the same press of the keys, not as an answer.
constexpr double kQuestionSeconds = 10.0;
constexpr double kAnswerAfterSeconds = 0.5;
// Units an hour are shown once the station has run this long.
constexpr double kRateAfterSeconds = 60.0;

}  // namespace

Station::Station(StationSettings settings, StationSystem& system, StationDisplay& display,
                 AppendFile* log, AppendFile* csv)
    : settings_(std::move(settings)), system_(system), display_(display), log_(log), csv_(csv) {
    for (const Slot& slot : settings_.slots) {
        SlotRun run;
        run.slot = slot;
        run.line.name = slot.name;
        run.line.device = slot.device;
        runs_.push_back(run);
    }
}

int Station::run() {
    started_ = system_.now();
    if (settings_.watch) {
        std::vector<std::string> devices;
        for (const SlotRun& run : runs_) {
            devices.push_back(run.slot.device);
        }
        if (const fwx::Status watching = system_.watchDevices(devices); !watching) {
            problem("devices are looked at every " + std::to_string(int(kDeviceCheckSeconds)) +
                    " s: " + watching.failure().message);
        }
        refreshDevices();
    } else {
        for (SlotRun& run : runs_) {
            startUnit(run);
        }
    }
    show();
    while (!finished()) {
        const StationEvent event = system_.wait(nextDeadline());
        SlotRun* run = runOfUnit(event.unit);
        switch (event.kind) {
            case StationEvent::Kind::Output:
                if (run != nullptr) {
                    output(*run, event);
                }
                break;
            case StationEvent::Kind::Ended:
                if (run != nullptr) {
                    ended(*run, event);
                }
                break;
            case StationEvent::Kind::Devices:
                refreshDevices();
                break;
            case StationEvent::Kind::Stop:
                stop();
                break;
            case StationEvent::Kind::Resize:
                display_.resized();
                break;
            case StationEvent::Kind::Timeout:
                break;
        }
        timers();
        show();
    }
    display_.close();
    return report();
}

void Station::refreshDevices() {
    const double now = system_.now();
    nextDeviceCheck_ = now + kDeviceCheckSeconds;
    for (SlotRun& run : runs_) {
        if (!settings_.watch && run.unit < 0) {
            continue;  // a batch only looks for units that go away while they are flashed
        }
        const bool present = system_.devicePresent(run.slot.device);
        if (present == run.present) {
            continue;
        }
        run.present = present;
        if (!present && run.unit >= 0 && !run.goneMidRun) {
            run.goneMidRun = true;
            run.goneAt = now;
        }
        if (!settings_.watch) {
            continue;
        }
        if (present) {
            if (run.unit < 0 && !run.waitsForUnplug && !stopping_ &&
                run.line.phase != Phase::Retrying) {
                run.line.phase = Phase::Settling;
                run.line.note.clear();
                run.due = now + kSettleSeconds;
            }
            continue;
        }
        if (run.unit < 0 && (run.line.phase == Phase::Settling ||
                             run.line.phase == Phase::Retrying || run.waitsForUnplug)) {
            run.waitsForUnplug = false;
            run.line.phase = Phase::Waiting;
            run.line.note = run.lastOutcome.empty() ? "" : "last " + run.lastOutcome;
            run.line.elapsed = -1;
            run.line.percent = -1;
        }
    }
}

void Station::timers() {
    const double now = system_.now();
    if (now >= nextDeviceCheck_) {
        refreshDevices();
    }
    for (SlotRun& run : runs_) {
        if (run.unit >= 0 && run.goneMidRun && !run.present && !run.cut &&
            now - run.goneAt >= kGoneGraceSeconds) {
            run.cut = true;
            system_.cut(run.unit);
        }
    }
    if (!stopping_) {
        for (SlotRun& run : runs_) {
            const Phase phase = run.line.phase;
            if ((phase == Phase::Settling || phase == Phase::Retrying) && now >= run.due &&
                run.unit < 0) {
                startUnit(run);
            }
        }
    }
    if (askedAt_ >= 0 && now - askedAt_ > kQuestionSeconds) {
        askedAt_ = -1;
        message_ = stopMessage();
    }
    if (stopping_ && askedAt_ < 0) {
        message_ = stopMessage();
    }
}

void Station::stop() {
    ++stops_;
    const double now = system_.now();
    if (!stopping_) {
        stopping_ = true;
        for (SlotRun& run : runs_) {
            const Phase phase = run.line.phase;
            if (run.unit >= 0) {
                continue;
            }
            if (phase == Phase::Retrying) {
                // The retry is not run: the unit keeps the failure it came to.
                run.line.phase = Phase::Failed;
                failures_.push_back(printable(run.slot.name) + " " + printable(run.slot.device) +
                                    ": " + printable(phasePhrase(run.line)));
            } else if (phase == Phase::Settling || phase == Phase::Waiting) {
                run.line.phase = settings_.watch ? Phase::Waiting : Phase::NotFlashed;
            }
        }
        message_ = stopMessage();
        return;
    }
    if (runningUnits() == 0) {
        return;
    }
    if (askedAt_ < 0) {
        askedAt_ = now;
        message_ = "Ctrl-C once more within " + std::to_string(int(kQuestionSeconds)) + " s cuts " +
                   runningList(true) + ": a modem cut mid-flash may be left without code";
        return;
    }
    if (now - askedAt_ < kAnswerAfterSeconds) {
        return;
    }
    askedAt_ = -1;
    for (SlotRun& run : runs_) {
        if (run.unit >= 0 && !run.cut) {
            run.cut = true;
            system_.cut(run.unit);
        }
    }
    message_ = stopMessage();
}

std::string Station::stopMessage() const {
    const int running = runningUnits();
    if (running == 0) {
        return "";
    }
    for (const SlotRun& run : runs_) {
        if (run.cut && run.unit >= 0) {
            return "Cutting " + std::to_string(running) + (running == 1 ? " unit" : " units");
        }
    }
    return "Stopping: no new unit starts; " + std::to_string(running) + " still running (" +
           runningList(false) + "); Ctrl-C again to cut them";
}

bool Station::finished() const {
    if (runningUnits() > 0) {
        return false;
    }
    if (stopping_) {
        return true;
    }
    if (settings_.watch) {
        return false;
    }
    return std::all_of(runs_.begin(), runs_.end(),
                       [](const SlotRun& run) { return isOutcome(run.line.phase); });
}

double Station::nextDeadline() const {
    const double now = system_.now();
    double until = now + (display_.tick() > 0 ? display_.tick() : 3600.0);
    if (settings_.watch || runningUnits() > 0) {
        until = std::min(until, nextDeviceCheck_);
    }
    for (const SlotRun& run : runs_) {
        if ((run.line.phase == Phase::Settling || run.line.phase == Phase::Retrying) &&
            run.unit < 0) {
            until = std::min(until, run.due);
        }
    }
    if (askedAt_ >= 0) {
        until = std::min(until, askedAt_ + kQuestionSeconds + 0.01);
    }
    return until;
}

void Station::show() {
    const double now = system_.now();
    ViewTotals totals;
    totals.ok = okUnits_;
    totals.failed = static_cast<int>(failures_.size());
    totals.elapsed = now - started_;
    if (totals.elapsed >= kRateAfterSeconds) {
        totals.unitsPerHour = okUnits_ * 3600.0 / totals.elapsed;
    }
    std::vector<SlotLine> lines;
    lines.reserve(runs_.size());
    for (const SlotRun& run : runs_) {
        lines.push_back(run.line);
        if (run.unit >= 0) {
            lines.back().elapsed = now - run.startedAt;
        }
        if (isRunning(run.line.phase)) {
            ++totals.running;
        } else if (run.line.phase == Phase::Waiting) {
            ++totals.waiting;
        }
    }
    totals.message = message_;
    display_.update(totals, lines, now, system_.localTimeOfDay());
}

int Station::report() {
    const double now = system_.now();
    std::string text;
    if (display_.live()) {
        std::vector<SlotLine> lines;
        for (const SlotRun& run : runs_) {
            lines.push_back(run.line);
        }
        const size_t names = nameWidth(lines);
        for (const SlotLine& line : lines) {
            text += slotLineText(line, 79, names) + "\n";
        }
    }
    int notFlashed = 0;
    for (const SlotRun& run : runs_) {
        notFlashed += run.line.phase == Phase::NotFlashed ? 1 : 0;
    }
    text += "fwx-station: " + std::to_string(okUnits_) + " OK, " +
            std::to_string(failures_.size()) + " failed";
    if (notFlashed > 0) {
        text += ", " + std::to_string(notFlashed) + " not flashed";
    }
    text += " in " + clockText(now - started_) + "\n";
    for (const std::string& failure : failures_) {
        text += "  " + failure + "\n";
    }
    for (const std::string& line : problems_) {
        text += "fwx-station: " + printable(line) + "\n";
    }
    system_.writeOutput(text);
    if (!failures_.empty()) {
        return kExitSomeFailed;
    }
    return notFlashed > 0 ? kExitStopped : kExitAllFlashed;
}

Station::SlotRun* Station::runOfUnit(int unit) {
    if (unit < 0) {
        return nullptr;
    }
    for (SlotRun& run : runs_) {
        if (run.unit == unit) {
            return &run;
        }
    }
    return nullptr;
}

int Station::runningUnits() const {
    return static_cast<int>(std::count_if(runs_.begin(), runs_.end(),
                                          [](const SlotRun& run) { return run.unit >= 0; }));
}

std::string Station::runningList(bool withStage) const {
    std::string list;
    for (const SlotRun& run : runs_) {
        if (run.unit < 0) {
            continue;
        }
        list += (list.empty() ? "" : ", ") + run.slot.name;
        if (withStage) {
            list += std::string(" (") + phaseWord(run.line.phase);
            if (run.line.percent >= 0 &&
                (run.line.phase == Phase::Loader || run.line.phase == Phase::ModemCode)) {
                list += " " + std::to_string(run.line.percent) + "%";
            }
            list += ")";
        }
    }
    return list;
}

void Station::problem(const std::string& line) {
    if (std::find(problems_.begin(), problems_.end(), line) != problems_.end()) {
        return;
    }
    problems_.push_back(line);
    if (!stopping_) {
        message_ = line;
    }
}

}  // namespace station
