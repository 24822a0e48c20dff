#include "station/unit_record.h"

#include <cstdio>
#include <vector>

namespace station {
namespace {

using json = nlohmann::ordered_json;

std::string dumped(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A number with three decimals, as the summary gives seconds.
std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// One CSV field: as it is, or quoted with its quotes doubled when it holds a separator, a
// quote or a line break.
std::string field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// A value of the summary as CSV text: a string as it is, a number or a flag as JSON writes
// it, nothing for null or a missing field.
std::string text(const json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.is_null() ? "" : dumped(value);
}

// The field `name` of `object`, or null.
const json& member(const json& object, const char* name) {
    static const json kNull;
    if (!object.is_object()) {
        return kNull;
    }
    const auto found = object.find(name);
    return found == object.end() ? kNull : *found;
}

// The summary's stage called `name`.
const json& stage(const json& summary, const char* name) {
    static const json kNull;
    const json& stages = member(summary, "stages");
    if (stages.is_array()) {
        for (const json& one : stages) {
            if (member(one, "name") == name) {
                return one;
            }
        }
    }
    return kNull;
}

const char* const kColumns[] = {
    "slot",
    "device",
    "usb_serial",
    "attempt",
    "started",
    "seconds",
    "result",
    "exit_code",
    "status_text",
    "version",
    "payload_label",
    "test_image",
    "modem_code_crc16",
    "country",
    "platform",
    "loader_bytes",
    "loader_seconds",
    "modem_code_bytes",
    "modem_code_seconds",
};

}  // namespace

std::string jsonLine(const UnitRecord& record) {
    json line = json::object();
    line["slot"] = record.slot;
    line["device"] = record.device;
    line["usb_serial"] = record.usbSerial.empty() ? json() : json(record.usbSerial);
    line["attempt"] = record.attempt;
    line["retried"] = record.retried;
    line["started"] = record.started;
    line["seconds"] = json::parse(decimal(record.seconds));
    line["result"] = record.result;
    line["exit_code"] = record.exitCode < 0 ? json() : json(record.exitCode);
    line["status_text"] = record.statusText;
    line["summary"] = record.summary;
    return dumped(line) + "\n";
}

std::string csvHeader() {
    std::string row;
    for (const char* column : kColumns) {
        row += (row.empty() ? "" : ",") + std::string(column);
    }
    return row + "\r\n";
}

std::string csvRow(const UnitRecord& record) {
    const json& summary = record.summary;
    const json& modem = member(summary, "modem");
    const json& loader = stage(summary, "loader");
    const json& modemCode = stage(summary, "modem code");
    const std::vector<std::string> fields = {
        record.slot,
        record.device,
        record.usbSerial,
        std::to_string(record.attempt),
        record.started,
        decimal(record.seconds),
        record.result,
        record.exitCode < 0 ? "" : std::to_string(record.exitCode),
        record.statusText,
        text(member(summary, "fwx_version")),
        text(member(summary, "payload_label")),
        text(member(summary, "test_image")),
        text(member(summary, "modem_code_crc16")),
        text(member(modem, "country")),
        text(member(modem, "platform")),
        text(member(loader, "bytes")),
        text(member(loader, "seconds")),
        text(member(modemCode, "bytes")),
        text(member(modemCode, "seconds")),
    };
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        row += (i == 0 ? "" : ",") + field(fields[i]);
    }
    return row + "\r\n";
}

json parseSummary(const std::string& text) {
    json summary = json::parse(text, nullptr, false);
    return summary.is_object() ? summary : json();
}

}  // namespace station
