#include "machines/host/run_summary.h"

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace host {

namespace {

using Json = nlohmann::ordered_json;

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Seconds rounded to the millisecond, as the summary gives every time.
double milliseconds(double seconds) {
    return static_cast<double>(static_cast<int64_t>(seconds * 1000.0 + 0.5)) / 1000.0;
}

Json stageJson(const SummaryStage& stage) {
    Json json;
    json["name"] = stage.name;
    json["bytes"] = stage.bytes;
    json["expected"] = stage.expected;
    json["rate"] = stage.rate;
    json["seconds"] = milliseconds(stage.seconds);
    json["crc16"] = stage.crc ? Json(hex(*stage.crc, 4)) : Json(nullptr);
    return json;
}

}  // namespace

std::string utcTimestamp(int64_t millisecondsSinceEpoch) {
    const auto seconds = static_cast<std::time_t>(millisecondsSinceEpoch / 1000);
    std::tm parts{};
    if (const std::tm* utc = std::gmtime(&seconds); utc != nullptr) {
        parts = *utc;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millisecondsSinceEpoch % 1000));
    return text;
}

std::string summaryJson(const SummaryRecord& record) {
    Json json;
    json["fwx_version"] = record.version;
    json["payload_label"] = record.payloadLabel;
    json["modem_code_crc16"] = hex(record.modemCodeCrc, 4);
    json["test_image"] = record.testImage;
    json["started"] = record.started;
    json["duration_seconds"] = milliseconds(record.durationSeconds);
    json["exit_code"] = record.exitCode;
    if (record.programRan) {
        json["status"] = record.exitCode == 0 ? 20 : record.exitCode;
        json["status_text"] = record.statusText;
        json["error"] = nullptr;
    } else {
        json["status"] = nullptr;
        json["status_text"] = nullptr;
        json["error"] = record.error;
    }
    json["success"] = record.programRan && record.exitCode == 0;
    json["port"] = record.port;
    json["base"] = hex(record.base, 3);
    json["device"] = record.device;
    json["stages"] = Json::array({stageJson(record.stages[0]), stageJson(record.stages[1])});
    if (record.modemSeen) {
        json["modem"] = {{"country", hex(record.country, 2)},
                         {"platform", hex(record.platform, 2)}};
    } else {
        json["modem"] = nullptr;
    }
    if (record.hangUp) {
        const SummaryHangUp& hangUp = *record.hangUp;
        const bool inStage = hangUp.stage >= 0 && hangUp.stage < 2;
        json["hang_up"] = {
            {"seconds", milliseconds(hangUp.seconds)},
            {"cause", hangUp.cause},
            {"stage", inStage ? Json(record.stages[hangUp.stage].name) : Json(nullptr)},
            {"bytes_handed", inStage ? Json(hangUp.handed) : Json(nullptr)}};
    } else {
        json["hang_up"] = nullptr;
    }
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace host
