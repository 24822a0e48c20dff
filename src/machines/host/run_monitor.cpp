#include "machines/host/run_monitor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "images/crc.h"
#include "images/images.h"
#include "protocol/protocol.h"

namespace host {

namespace {

constexpr uint8_t kLoaderPhase = 0x02;
constexpr uint8_t kModemCodePhase = 0x04;
constexpr int kTenths = 10;

uint32_t modemCodeBytes() {
    uint32_t total = 0;
    for (const uint16_t length : ModemCodeImage.lengths) {
        total += length;
    }
    return total;
}

double seconds(pc::Picos picos) {
    return static_cast<double>(picos) / static_cast<double>(pc::kPicosPerSecond);
}

// `text` as a JSON string.
std::string json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "\"0x%0*X\"", digits, value);
    return text;
}

}  // namespace

RunMonitor::RunMonitor(pc::SerialLine* line, RunMonitorSettings settings, Diagnostics& diagnostics)
    : settings_(std::move(settings)),
      diagnostics_(diagnostics),
      stages_{Stage{"loader", LoaderImage.length}, Stage{"modem code", modemCodeBytes()}} {
    if (line != nullptr && (settings_.progress || !settings_.summaryPath.empty())) {
        line->onCharacter([this](const pc::WireRecord& record) { character(record); });
    }
}

void RunMonitor::character(const pc::WireRecord& record) {
    if (record.direction == pc::WireRecord::Direction::FromPc) {
        fromPc(record.character);
    } else {
        toPc(record.character);
    }
}

void RunMonitor::fromPc(const pc::LineCharacter& c) {
    if (current_ >= 0) {
        Stage& stage = stages_[current_];
        if (stage.bytes == 0) {
            stage.first = c.start;
        }
        ++stage.bytes;
        stage.crc = crcStep(stage.crc, c.data);
        stage.last = c.end();
        stage.rate = pc::rateOf(c.setting.bitTime);
        const int tenths = static_cast<int>(uint64_t{stage.bytes} * kTenths / stage.expected);
        if (settings_.progress && tenths > stage.reportedTenths) {
            stage.reportedTenths = tenths;
            progressLine(stage);
        }
        if (stage.bytes >= stage.expected) {
            current_ = -1;
        }
        return;
    }
    lastFromPc_[0] = lastFromPc_[1];
    lastFromPc_[1] = lastFromPc_[2];
    lastFromPc_[2] = c.data;
    if (c.data == SyncByte) {
        identityLeft_ = -1;  // the echo comes next, then the identity
    }
    for (int s = 0; s < 2; ++s) {
        const uint8_t phase = s == 0 ? kLoaderPhase : kModemCodePhase;
        const uint8_t* pair = s == 0 ? LoaderCommandPair : ModemCodeCommandPair;
        if (lastFromPc_[0] == phase && lastFromPc_[1] == pair[0] && lastFromPc_[2] == pair[1]) {
            stages_[s] = Stage{stages_[s].name, stages_[s].expected};
            stages_[s].last = c.end();
            current_ = s;
            if (settings_.progress) {
                progressLine(stages_[s]);
            }
            return;
        }
    }
    // After the modem code the PC sends nothing but the configuration script's lines.
    const Stage& modemCode = stages_[1];
    if (!scriptSeen_ && modemCode.bytes > 0 && modemCode.bytes >= modemCode.expected) {
        scriptSeen_ = true;
        if (settings_.progress) {
            char line[64];
            std::snprintf(line, sizeof line, "script: started, %.1f s", seconds(c.end()));
            diagnostics_.say(line);
        }
    }
}

void RunMonitor::toPc(const pc::LineCharacter& c) {
    if (identityLeft_ < 0) {
        identityLeft_ = c.data == SyncByte ? 2 : 0;
        return;
    }
    if (identityLeft_ > 0) {
        identity_[2 - identityLeft_] = c.data;
        if (--identityLeft_ == 0) {
            identitySeen_ = true;
        }
    }
}

void RunMonitor::progressLine(const Stage& stage) const {
    char line[96];
    std::snprintf(line, sizeof line, "%s: %d%%, %u of %u bytes, %.1f s", stage.name,
                  static_cast<int>(uint64_t{stage.bytes} * 100 / stage.expected),
                  static_cast<unsigned>(stage.bytes), static_cast<unsigned>(stage.expected),
                  seconds(stage.last));
    diagnostics_.say(line);
}

Status RunMonitor::finish(int exitCode) {
    if (settings_.summaryPath.empty()) {
        return {};
    }
    std::string out = "{\n";
    out += "  \"exit_code\": " + std::to_string(exitCode) + ",\n";
    out += "  \"status\": " + std::to_string(exitCode == 0 ? 20 : exitCode) + ",\n";
    out += "  \"success\": " + std::string(exitCode == 0 ? "true" : "false") + ",\n";
    out += "  \"port\": " + json(settings_.port) + ",\n";
    out += "  \"base\": " + hex(settings_.base, 3) + ",\n";
    out += "  \"device\": " + json(settings_.device) + ",\n";
    out += "  \"modem_code_crc16\": " + hex(expectedModemCodeCrc, 4) + ",\n";
    out += "  \"stages\": [";
    for (int s = 0; s < 2; ++s) {
        const Stage& stage = stages_[s];
        out += std::string(s == 0 ? "\n" : ",\n") + "    {\"name\": " + json(stage.name) +
               ", \"bytes\": " + std::to_string(stage.bytes) +
               ", \"expected\": " + std::to_string(stage.expected) +
               ", \"rate\": " + std::to_string(stage.rate) + ", \"seconds\": ";
        char time[32];
        std::snprintf(time, sizeof time, "%.3f",
                      stage.bytes > 0 ? seconds(stage.last - stage.first) : 0.0);
        out += time;
        out += ", \"crc16\": " + (stage.bytes > 0 ? hex(stage.crc, 4) : std::string("null")) + "}";
    }
    out += "\n  ],\n";
    out += "  \"modem\": ";
    if (identitySeen_) {
        out += "{\"country\": " + hex(identity_[0], 2) + ", \"platform\": " + hex(identity_[1], 2) +
               "}\n";
    } else {
        out += "null\n";
    }
    out += "}\n";
    errno = 0;
    std::ofstream file(settings_.summaryPath, std::ios::binary | std::ios::trunc);
    file << out;
    file.close();
    if (file.fail()) {
        return Failure{settings_.summaryPath + ": cannot be written" +
                           (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()),
                       1, errno};
    }
    return {};
}

Status checkSummaryFile(const std::string& path) {
    if (path.empty()) {
        return badSetting("--summary needs a file");
    }
    // Made if it is not there, left as it is if it is: the summary is written at the end.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        return badSetting("--summary " + path + ": " + std::strerror(errno));
    }
    std::fclose(file);
    return {};
}

}  // namespace host
