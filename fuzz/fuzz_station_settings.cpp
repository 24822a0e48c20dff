// What fwx-station reads from outside: its command line (options, slots, the switches after
// "--"), the station files of "slot NAME = DEVICE" lines, and what each unit's program writes
// back (its progress lines and last words on standard error and output, its summary file),
// which --fwx PROGRAM can make anything at all.
//
// The first byte chooses the reader; the rest is a station file as it stands, or texts
// separated by NUL bytes. Every reader either takes its text, with settings the station can
// run on, or refuses it with one line in which nothing is invisible; what it reads back from a
// unit's program is a report a view can show, and the records made of it are one JSON line and
// one CSV row.
#include <cmath>
#include <string>
#include <vector>

#include "common/shown_text.h"
#include "fuzz_support.h"
#include "station/exit_codes.h"
#include "station/fwx_reports.h"
#include "station/slots.h"
#include "station/station_options.h"
#include "station/unit_record.h"

namespace {

constexpr size_t kMostTexts = 12;
const std::string kPath = "stations.conf";

std::vector<std::string> textsOf(fuzz::InputBytes& input) {
    std::vector<std::string> texts(1);
    while (!input.empty()) {
        const auto byte = static_cast<char>(input.next());
        if (byte == '\0' && texts.size() < kMostTexts) {
            texts.emplace_back();
        } else {
            texts.back().push_back(byte);
        }
    }
    return texts;
}

bool holdsControlByte(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

// A refusal as the station prints it: one line, its names shown, with a setting's status.
void requireRefusal(const fwx::Failure& failure, const char* what) {
    fuzz::require(!failure.message.empty() && fwx::allVisible(failure.message), what,
                  fuzz::printable(failure.message));
    fuzz::require(failure.status == station::kExitBadSetting, "a refusal with another status",
                  fuzz::printable(failure.message));
}

void requireUsable(const std::vector<station::Slot>& slots) {
    for (const station::Slot& slot : slots) {
        fuzz::require(!slot.name.empty() && !slot.device.empty(), "a slot without a name or device",
                      fuzz::printable(slot.name + "=" + slot.device));
        fuzz::require(slot.device.find('=') == std::string::npos,
                      "a slot whose device fwx would take as a setting",
                      fuzz::printable(slot.device));
    }
    if (const fwx::Status distinct = station::checkDistinct(slots); !distinct) {
        requireRefusal(distinct.failure(), "two slots alike said in other than one visible line");
    }
}

void stationFile(const std::string& text) {
    size_t lines = 1;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    const fwx::Result<std::vector<station::Slot>> read = station::slotsFromText(kPath, text);
    if (!read) {
        requireRefusal(read.failure(), "a station file refused in other than one visible line");
        fuzz::require(read.failure().message.rfind(kPath + ":", 0) == 0,
                      "a station file refusal that does not name the file",
                      fuzz::printable(read.failure().message));
        return;
    }
    for (const station::Slot& slot : *read) {
        fuzz::require(station::isSlotName(slot.name), "a station file slot with a bad name",
                      fuzz::printable(slot.name));
        fuzz::require(!holdsControlByte(slot.device) && slot.device.front() != ' ' &&
                          slot.device.back() != ' ',
                      "a station file device with a control byte or a blank at an end",
                      fuzz::printable(slot.device));
        const std::string line = slot.source.substr(kPath.size() + 1);
        fuzz::require(slot.source.rfind(kPath + ":", 0) == 0 && !line.empty() &&
                          std::stoul(line) >= 1 && std::stoul(line) <= lines,
                      "a slot from a line the file does not have", slot.source);
    }
    requireUsable(*read);
}

void commandLine(const std::vector<std::string>& words) {
    station::StationOptions options;
    const fwx::Status parsed = station::parseStationOptions(words, options);
    if (!parsed) {
        requireRefusal(parsed.failure(), "a command line refused in other than one visible line");
        return;
    }
    fuzz::require(options.retries >= 0 && options.retries <= station::kMaxRetries,
                  "retries out of their range");
    fuzz::require(options.slots.size() + options.switches.size() <= words.size(),
                  "more slots and switches than words");
    requireUsable(options.slots);
}

// The unit's standard output and standard error, then lines of the latter.
void unitReports(const std::vector<std::string>& texts) {
    const std::string& out = texts[0];
    const std::string err = texts.size() > 1 ? texts[1] : "";
    const std::string said = station::failureText(out, err);
    fuzz::require(said.find('\n') == std::string::npos, "last words of more than one line",
                  fuzz::printable(said));
    fuzz::require(
        said.empty() || out.find(said) != std::string::npos || err.find(said) != std::string::npos,
        "last words the program did not say", fuzz::printable(said));
    for (const std::string& line : texts) {
        const auto report = station::parseProgressLine(line);
        if (!report) {
            continue;
        }
        fuzz::require(report->percent >= 0 && report->percent <= 100, "a percentage past 100",
                      fuzz::printable(line));
        fuzz::require(std::isfinite(report->seconds) && report->seconds >= 0,
                      "a progress line taken at a time no run has", fuzz::printable(line));
    }
}

void summary(const std::string& text) {
    station::UnitRecord record;
    record.slot = "A1";
    record.device = "/dev/ttyUSB0";
    record.result = "failed";
    record.summary = station::parseSummary(text);
    fuzz::require(record.summary.is_null() || record.summary.is_object(),
                  "a summary that is not an object taken");
    const std::string line = station::jsonLine(record);
    fuzz::require(!line.empty() && line.find('\n') == line.size() - 1,
                  "a record of other than one JSON line");
    fuzz::require(nlohmann::json::parse(line, nullptr, false).is_object(),
                  "a record that is not JSON", fuzz::printable(line));
    const std::string row = station::csvRow(record);
    fuzz::require(row.size() >= 2 && row.compare(row.size() - 2, 2, "\r\n") == 0,
                  "a CSV row that does not end its line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A first byte of 0xF0 or more: a station file; otherwise its remainder by 3.
    if (size > 0 && data[0] >= 0xF0) {
        stationFile(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
        return 0;
    }
    fuzz::InputBytes input(data, size);
    const uint8_t choice = input.next();
    if (choice % 3 == 2) {
        summary(std::string(reinterpret_cast<const char*>(data) + 1, size > 0 ? size - 1 : 0));
        return 0;
    }
    const std::vector<std::string> texts = textsOf(input);
    if (choice % 3 == 0) {
        commandLine(texts);
    } else {
        unitReports(texts);
    }
    return 0;
}
