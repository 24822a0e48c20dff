#include "station/fwx_reports.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace station {
namespace {

constexpr std::string_view kFwx = "fwx: ";

std::string_view withoutBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// The lines of `text`, last first, to `take` until it returns true.
template <typename Take>
void lastLineFirst(const std::string& text, Take take) {
    size_t end = text.size();
    while (end > 0) {
        const size_t start = text.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        if (take(std::string_view(text).substr(from, end - from))) {
            return;
        }
        if (start == std::string::npos) {
            return;
        }
        end = start;
    }
}

// Whether `seconds` is a time since a run began ("nan" and "inf" scan as numbers too).
bool atARunsTime(double seconds) {
    return std::isfinite(seconds) && seconds >= 0;
}

}  // namespace

std::vector<std::string> unitArguments(const std::string& device,
                                       const std::vector<std::string>& switches,
                                       const std::string& summaryPath) {
    // fwx wires a device named alone to the port the switches choose.
    std::vector<std::string> arguments = {"--port",    device, "--progress", "--summary",
                                          summaryPath, "--",   "/q"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    return arguments;
}

std::vector<std::string> switchCheckArguments(const std::vector<std::string>& switches) {
    std::vector<std::string> arguments = {"--", "/q"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    arguments.emplace_back("/?");
    return arguments;
}

std::optional<ProgressReport> parseProgressLine(std::string_view line) {
    if (line.substr(0, kFwx.size()) != kFwx) {
        return std::nullopt;
    }
    line.remove_prefix(kFwx.size());
    ProgressReport report;
    constexpr std::string_view kScript = "script: started, ";
    if (line.substr(0, kScript.size()) == kScript) {
        report.stage = ProgressReport::Stage::Script;
        report.seconds = std::atof(std::string(line.substr(kScript.size())).c_str());
        return atARunsTime(report.seconds) ? std::optional(report) : std::nullopt;
    }
    for (const auto& [name, stage] :
         {std::pair{std::string_view("loader: "), ProgressReport::Stage::Loader},
          std::pair{std::string_view("modem code: "), ProgressReport::Stage::ModemCode}}) {
        if (line.substr(0, name.size()) != name) {
            continue;
        }
        const std::string rest(line.substr(name.size()));
        unsigned bytes = 0;
        unsigned total = 0;
        char unit[8] = {};
        if (std::sscanf(rest.c_str(), "%d%%, %u of %u bytes, %lf %7s", &report.percent, &bytes,
                        &total, &report.seconds, unit) != 5 ||
            std::string_view(unit) != "s" || report.percent < 0 || report.percent > 100 ||
            !atARunsTime(report.seconds)) {
            return std::nullopt;
        }
        report.stage = stage;
        report.bytes = bytes;
        report.total = total;
        return report;
    }
    return std::nullopt;
}

std::string failureText(const std::string& standardOutput, const std::string& standardError) {
    std::string text;
    lastLineFirst(standardOutput, [&](std::string_view line) {
        if (line.find("ERROR(") == std::string_view::npos) {
            return false;
        }
        text = withoutBlanks(line);
        return true;
    });
    if (!text.empty()) {
        return text;
    }
    lastLineFirst(standardError, [&](std::string_view line) {
        if (line.substr(0, kFwx.size()) != kFwx || parseProgressLine(line)) {
            return false;
        }
        text = withoutBlanks(line.substr(kFwx.size()));
        return !text.empty();
    });
    return text;
}

bool isLineError(int exitCode) {
    switch (exitCode) {
        case 13:  // the modem stopped answering
        case 15:  // the handshake failed
        case 24:  // the modem reports a bad line checksum
        case 25:  // ... a bad CRC
        case 26:  // ... an inter-gap time-out
        case 32:  // an unexpected byte
            return true;
        default:
            return false;
    }
}

}  // namespace station
