// A unit's run of fwx, from its start to its record: the command line, what fwx says as it
// goes, and what the run came to.
#include <cstdio>

#include "station/exit_codes.h"
#include "station/plain_log.h"
#include "station/station.h"
#include "station/view_layout.h"

namespace station {
namespace {

// A retry after a line error waits this long, for the modem to give up its half-done stage.
constexpr double kRetryPauseSeconds = 1.0;
// Of each unit's output the station keeps at most this much, the end of it.
constexpr size_t kKeptBytes = size_t{1} << 20;
void appendKept(std::string& kept, const std::string& more) {
    kept += more;
    if (kept.size() > kKeptBytes) {
        kept.erase(0, kept.size() - kKeptBytes);
    }
}

std::string lastLine(const std::string& text) {
    size_t end = text.find_last_not_of(" \r\n");
    if (end == std::string::npos) {
        return "";
    }
    const size_t start = text.rfind('\n', end);
    const std::string line = text.substr(start == std::string::npos ? 0 : start + 1,
                                         end + 1 - (start == std::string::npos ? 0 : start + 1));
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? "" : line.substr(first);
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

}  // namespace

void Station::startUnit(SlotRun& run) {
    const bool retry = run.line.phase == Phase::Retrying;
    run.attempt = retry ? run.attempt + 1 : 1;
    run.number = ++units_;
    run.summaryPath = settings_.summaries + "/unit-" + std::to_string(run.number) + ".json";
    run.out.clear();
    run.err.clear();
    run.errLine.clear();
    run.goneMidRun = false;
    run.cut = false;
    run.lastBytes = 0;
    run.lastSeconds = 0;
    run.present = true;
    run.startedAt = system_.now();
    run.startedUtc = system_.utcTime();
    run.usbSerial = system_.usbSerial(run.slot.device);
    run.line.phase = Phase::Starting;
    run.line.percent = -1;
    run.line.bytes = 0;
    run.line.rate = 0;
    run.line.elapsed = 0;
    run.line.note = retry ? "attempt " + std::to_string(run.attempt) + " of " +
                                std::to_string(settings_.retries + 1)
                          : "";
    const std::vector<std::string> arguments =
        unitArguments(run.slot.device, settings_.switches, run.summaryPath);
    const fwx::Result<int> unit = system_.start(settings_.fwx, arguments);
    if (!unit) {
        // Recorded as a run that failed at once, so that the log says why the unit was not
        // flashed.
        StationEvent none;
        none.exitCode = -1;
        run.err = "fwx: " + unit.failure().message + "\n";
        ended(run, none);
        return;
    }
    run.unit = *unit;
}

void Station::output(SlotRun& run, const StationEvent& event) {
    if (!event.standardError) {
        appendKept(run.out, event.bytes);
        return;
    }
    appendKept(run.err, event.bytes);
    run.errLine += event.bytes;
    size_t start = 0;
    for (size_t end = run.errLine.find('\n'); end != std::string::npos;
         end = run.errLine.find('\n', start)) {
        if (const auto report =
                parseProgressLine(std::string_view(run.errLine).substr(start, end - start))) {
            progress(run, *report);
        }
        start = end + 1;
    }
    run.errLine.erase(0, start);
    if (run.errLine.size() > kKeptBytes) {
        run.errLine.clear();  // no line of fwx's is that long
    }
}

void Station::progress(SlotRun& run, const ProgressReport& report) {
    if (report.stage == ProgressReport::Stage::Script) {
        run.line.phase = Phase::Script;
        return;
    }
    const Phase phase =
        report.stage == ProgressReport::Stage::Loader ? Phase::Loader : Phase::ModemCode;
    if (run.line.phase != phase || report.bytes < run.lastBytes) {
        run.line.phase = phase;
        run.line.rate = 0;
        run.lastBytes = report.bytes;
        run.lastSeconds = report.seconds;
    } else if (report.seconds > run.lastSeconds) {
        run.line.rate =
            static_cast<double>(report.bytes - run.lastBytes) / (report.seconds - run.lastSeconds);
        run.lastBytes = report.bytes;
        run.lastSeconds = report.seconds;
    }
    run.line.note.clear();
    run.line.percent = report.percent;
    run.line.bytes = report.bytes;
}

void Station::ended(SlotRun& run, const StationEvent& event) {
    const double seconds = system_.now() - run.startedAt;
    UnitRecord record;
    record.slot = run.slot.name;
    record.device = run.slot.device;
    record.usbSerial = run.usbSerial;
    record.attempt = run.attempt;
    record.started = run.startedUtc;
    record.seconds = seconds;
    record.exitCode = event.exitCode;
    record.summary = parseSummary(system_.takeFile(run.summaryPath));
    if (event.exitCode == 0) {
        record.result = "ok";
    } else if (run.goneMidRun || !system_.devicePresent(run.slot.device)) {
        record.result = "gone";
    } else if (run.cut) {
        record.result = "cut";
    } else {
        record.result = "failed";
    }
    if (const auto text = record.summary.find("status_text");
        record.summary.is_object() && text != record.summary.end() && text->is_string()) {
        record.statusText = text->get<std::string>();
    } else if (record.result == "ok") {
        record.statusText = lastLine(run.out);
    } else {
        record.statusText = failureText(run.out, run.err);
    }
    if (record.statusText.empty()) {
        record.statusText = event.exitCode >= 0 ? "exit code " + std::to_string(event.exitCode)
                                                : "ended by a signal";
    }
    const bool retry = record.result == "failed" && isLineError(event.exitCode) &&
                       run.attempt <= static_cast<uint32_t>(settings_.retries) && !stopping_;
    record.retried = retry;
    this->record(run, record);
    keepOutput(run, record);

    run.unit = -1;
    run.line.elapsed = seconds;
    const std::string where = run.line.percent >= 0 ? std::string(phaseWord(run.line.phase)) + " " +
                                                          std::to_string(run.line.percent) + "%"
                                                    : std::string(phaseWord(run.line.phase));
    if (retry) {
        run.line.phase = Phase::Retrying;
        run.line.note = record.statusText;
        run.due = system_.now() + kRetryPauseSeconds;
        return;
    }
    const std::string failure = printable(run.slot.name) + " " + printable(run.slot.device) + ": ";
    if (record.result == "ok") {
        ++okUnits_;
        run.line.phase = Phase::Ok;
        run.line.note.clear();
        run.line.percent = 100;
    } else if (record.result == "gone") {
        run.line.phase = Phase::Gone;
        run.line.note = "at " + where;
        run.present = false;
    } else if (record.result == "cut") {
        run.line.phase = Phase::Cut;
        run.line.note = "at " + where;
    } else {
        run.line.phase = Phase::Failed;
        run.line.note = record.statusText;
    }
    if (record.result != "ok") {
        failures_.push_back(failure + printable(phasePhrase(run.line)));
    }
    run.lastOutcome = phaseWord(run.line.phase);
    // A unit unplugged as its run came to an end is not waited for.
    run.waitsForUnplug = settings_.watch && record.result != "gone" && run.present;
}

void Station::record(const SlotRun&, const UnitRecord& record) {
    if (log_ != nullptr) {
        if (const fwx::Status written = log_->append(jsonLine(record)); !written) {
            problem("--log: " + written.failure().message);
        }
    }
    if (csv_ != nullptr) {
        if (const fwx::Status written = csv_->append(csvRow(record)); !written) {
            problem("--csv: " + written.failure().message);
        }
    }
}

void Station::keepOutput(const SlotRun& run, const UnitRecord& record) {
    if (settings_.keepOutput.empty()) {
        return;
    }
    const std::string path = settings_.keepOutput + "/" + fileNamePart(run.slot.name) + "-" +
                             system_.fileStamp() + "-" + std::to_string(run.number) + ".txt";
    std::string text = "slot: " + run.slot.name + "\ndevice: " + run.slot.device +
                       "\nstarted: " + run.startedUtc + "\ncommand: " + settings_.fwx + " " +
                       joined(unitArguments(run.slot.device, settings_.switches, run.summaryPath)) +
                       "\nresult: " + record.result + "\nstatus: " + record.statusText +
                       "\n--- standard output\n" + run.out + "\n--- standard error\n" + run.err +
                       "\n--- summary\n" +
                       (record.summary.is_null()
                            ? std::string("none\n")
                            : record.summary.dump(
                                  2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
                                  "\n");
    if (const fwx::Status written = system_.writeNewFile(path, text); !written) {
        problem("--keep-output: " + written.failure().message);
    }
}

}  // namespace station
