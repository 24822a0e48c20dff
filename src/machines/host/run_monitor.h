// What a run looks like from the line of the chosen port, for the people and the machines
// that read its logs: the host watches the characters cross the line and never touches the
// program's own output.
//
// Principles of operation:
// - A stage begins when its go command crosses (the phase code and the stage's command
//   pair); its stream is the bytes the PC sends after it, as many as the image holds. The
//   modem's identity is the country and platform bytes that follow its sync echo.
// - With --progress a plain line goes to standard error as each stream begins, at each tenth
//   of it and at its end: the stage, the share sent, the bytes and the line time since the
//   run began; and one when the configuration script's first byte crosses, for a station
//   that shows what each unit is doing.
// - With --summary FILE the run's end writes one JSON object: the exit code and the status,
//   the port, the device and the rate, each stage's bytes, seconds and CRC-16 of what was
//   sent, and the modem's identity.
#pragma once

#include <cstdint>
#include <string>

#include "machines/host/diagnostics.h"
#include "machines/host/failure.h"
#include "machines/pc/line.h"

namespace host {

struct RunMonitorSettings {
    bool progress = false;
    std::string summaryPath;  // empty: no summary
    std::string port;         // "COM2", or the base address in hex
    uint16_t base = 0;
    std::string device;  // what the port is wired to: a tty's path, "sim", or empty
};

class RunMonitor {
  public:
    // Watches `line` (null: nothing is wired at the chosen base, and nothing crosses); the
    // progress lines go to `diagnostics`, which must outlive the monitor.
    RunMonitor(pc::SerialLine* line, RunMonitorSettings settings, Diagnostics& diagnostics);

    // Writes the summary, when one was asked for, with the run's exit code. The failure says
    // what went wrong with the file.
    Status finish(int exitCode);

  private:
    struct Stage {
        const char* name;
        uint32_t expected;
        uint32_t bytes = 0;
        uint16_t crc = 0xFFFF;
        pc::Picos first = 0;
        pc::Picos last = 0;
        int32_t rate = 0;
        int reportedTenths = 0;
    };

    void character(const pc::WireRecord& record);
    void fromPc(const pc::LineCharacter& c);
    void toPc(const pc::LineCharacter& c);
    void progressLine(const Stage& stage) const;

    RunMonitorSettings settings_;
    Diagnostics& diagnostics_;
    Stage stages_[2];
    int current_ = -1;  // the stage whose stream is crossing, -1 between streams
    uint8_t lastFromPc_[3] = {};
    int identityLeft_ = 0;  // identity bytes still to come after the sync echo
    uint8_t identity_[2] = {};
    bool identitySeen_ = false;
    bool scriptSeen_ = false;
};

// Whether `path` can be written now (the summary is written at the end of the run); the
// failure says what is wrong with it.
Status checkSummaryFile(const std::string& path);

}  // namespace host
