#include "machines/host/run_monitor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "images/crc.h"
#include "images/images.h"
#include "machines/host/run_summary.h"
#include "machines/host/shown_text.h"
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

}  // namespace

RunMonitor::RunMonitor(RunMonitorSettings settings, Diagnostics& diagnostics)
    : settings_(std::move(settings)),
      diagnostics_(diagnostics),
      startedAt_(std::chrono::system_clock::now()),
      startedTick_(std::chrono::steady_clock::now()),
      stages_{Stage{"loader", LoaderImage.length}, Stage{"modem code", modemCodeBytes()}} {}

Status RunMonitor::openSummary(HostSystem& system) {
    if (settings_.summaryPath.empty()) {
        return {};
    }
    Result<OwnedFile> opened = system.createOutputFile(settings_.summaryPath);
    if (!opened) {
        return badSetting("--summary " + shown(settings_.summaryPath) + ": " +
                          opened.failure().message);
    }
    summary_ = opened.take();
    return {};
}

void RunMonitor::setPort(std::string port, uint16_t base, std::string device) {
    port_ = std::move(port);
    base_ = base;
    device_ = std::move(device);
}

void RunMonitor::watch(pc::SerialLine* line) {
    if (line != nullptr && (settings_.progress || summary_)) {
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
    ++crossed_;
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
            stages_[s].began = c.end();
            stages_[s].startsAt = crossed_;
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
        // Any answer other than the echo drops the wait, and bytes from the modem are then ignored
        // until the PC sends another sync byte.
        identityLeft_ = c.data == SyncByte ? 2 : 0;
        return;
    }
    if (identityLeft_ > 0) {
        // With 2 left the byte goes to index 0, with 1 left to index 1. A later identity
        // overwrites an earlier one.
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

Status RunMonitor::finish(const RunEnding& ending) {
    if (!summary_) {
        return {};
    }
    SummaryRecord record;
    record.version = settings_.version;
    record.payloadLabel = PayloadLabel;
    record.modemCodeCrc = expectedModemCodeCrc;
    record.testImage = payloadIsTestImage();
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(startedAt_.time_since_epoch());
    record.started = utcTimestamp(sinceEpoch.count());
    record.durationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedTick_).count();
    record.exitCode = ending.exitCode;
    record.programRan = ending.programRan;
    record.statusText = ending.statusText;
    record.error = ending.error;
    record.port = port_;
    record.base = base_;
    record.device = device_;
    for (int s = 0; s < 2; ++s) {
        const Stage& stage = stages_[s];
        SummaryStage& out = record.stages[s];
        out.name = stage.name;
        out.bytes = stage.bytes;
        out.expected = stage.expected;
        out.rate = stage.rate;
        if (stage.bytes > 0) {
            out.seconds = seconds(stage.last - stage.first);
            out.crc = stage.crc;
        }
    }
    record.modemSeen = identitySeen_;
    record.country = identity_[0];
    record.platform = identity_[1];
    if (deviceEnd_ != nullptr && deviceEnd_->loss().happened) {
        const LineBridge::Loss& loss = deviceEnd_->loss();
        SummaryHangUp hangUp;
        hangUp.seconds = seconds(loss.at);
        hangUp.cause = loss.said();
        // The device is handed every byte that crosses, in order: what it had been handed of
        // a stream is what it had been handed since the stream's first byte.
        for (int s = 0; s < 2; ++s) {
            const Stage& stage = stages_[s];
            if (stage.began > 0 && stage.began <= loss.at &&
                (hangUp.stage < 0 || stage.began > stages_[hangUp.stage].began)) {
                hangUp.stage = s;
                hangUp.handed = static_cast<uint32_t>(std::min<uint64_t>(
                    loss.written > stage.startsAt ? loss.written - stage.startsAt : 0,
                    stage.bytes));
            }
        }
        record.hangUp = hangUp;
    }
    const std::string text = summaryJson(record);
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), summary_.get()) == text.size();
    const bool closed = std::fclose(summary_.release()) == 0;
    if (!written || !closed) {
        return Failure{shown(settings_.summaryPath) + ": cannot be written" +
                           (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()),
                       1, errno};
    }
    return {};
}

}  // namespace host
