// The record of one run of fwx on one unit, as the station appends it to its logs: one JSON
// object on one line (--log, JSON Lines), and the same as one CSV row (--csv).
//
// The JSON line holds fwx's own summary of the run whole, under "summary"; the CSV row takes
// the fields a spreadsheet wants from it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace station {

struct UnitRecord {  // NOLINT(bugprone-exception-escape): json's default is null, no throw
    std::string slot;
    std::string device;
    std::string usbSerial;           // the adapter's USB serial number; empty where there is none
    uint32_t attempt = 1;            // 2 and more: a retry after a line error
    bool retried = false;            // another attempt follows this one
    std::string started;             // UTC, as 2026-11-01T12:03:04Z
    double seconds = 0;              // from fwx's start to its end
    std::string result;              // "ok", "failed", "gone" (the unit went away), "cut" (stopped)
    int exitCode = -1;               // fwx's; -1 when a signal ended it
    std::string statusText;          // how the run ended, in the program's words where it said them
    nlohmann::ordered_json summary;  // fwx's --summary object; null when it wrote none
};

// The record as one line of JSON with its newline. Bytes that are not UTF-8 (in a device's
// name, say) are replaced, so that the line is always valid JSON.
std::string jsonLine(const UnitRecord& record);

// The CSV header row, and the record as one row, each with CR LF as RFC 4180 has it.
std::string csvHeader();
std::string csvRow(const UnitRecord& record);

// fwx's summary from the text of its file; null when the text is not one JSON object.
nlohmann::ordered_json parseSummary(const std::string& text);

}  // namespace station
