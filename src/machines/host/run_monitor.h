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
// - With --summary FILE the file is opened when fwx starts, without waiting (a FIFO nobody
//   reads is refused at once), and the run's end writes one JSON object into it
//   (run_summary.h): what this fwx carries, when the run started and how long it took, how
//   it ended, the port, the device and the rate, each stage's bytes, seconds and CRC-16 of
//   what was sent, and the modem's identity. A run that ends before the program starts gets
//   one too, with the reason.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "machines/host/diagnostics.h"
#include "machines/host/failure.h"
#include "machines/host/host_system.h"
#include "machines/host/line_bridge.h"
#include "machines/pc/line.h"

namespace host {

struct RunMonitorSettings {
    bool progress = false;
    std::string summaryPath;  // empty: no summary
    std::string version;      // the executable's, for the summary
};

// How a run ended, for the summary.
struct RunEnding {
    int exitCode = 0;
    bool programRan = false;  // the program ran and `exitCode` is its own
    std::string statusText;   // what the program shows for its final status
    std::string error;        // without the program: why it did not start
};

class RunMonitor {
  public:
    // Nothing is watched yet; the progress lines go to `diagnostics`, which must outlive the
    // monitor. The run's time starts now.
    RunMonitor(RunMonitorSettings settings, Diagnostics& diagnostics);

    // Opens the summary file, when one was asked for, through `system`. The failure names
    // the file and says why ("--summary FILE: reason"); fwx then stops with exit 64.
    Status openSummary(HostSystem& system);

    // The port the switches choose, its base address, and what is wired to it: a tty's path,
    // "sim" and its options, or empty.
    void setPort(std::string port, uint16_t base, std::string device);

    // Watches `line` from now on (null: nothing is wired at the chosen base, and nothing
    // crosses).
    void watch(pc::SerialLine* line);
    // The line end toward the host device that `line` is wired to (null: none, the port is
    // simulated or missing): the summary says whether the device went during the run, and
    // how much of the stream it had been handed. It must outlive finish().
    void watchDevice(const LineBridge* device) { deviceEnd_ = device; }

    // Writes the summary and closes its file, when one was opened. The failure says what went
    // wrong with the file.
    Status finish(const RunEnding& ending);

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
        pc::Picos began = 0;    // when the go command had crossed, 0 before it
        uint64_t startsAt = 0;  // the bytes from the PC that crossed before the stream
    };

    void character(const pc::WireRecord& record);
    void fromPc(const pc::LineCharacter& c);
    void toPc(const pc::LineCharacter& c);
    void progressLine(const Stage& stage) const;

    RunMonitorSettings settings_;
    Diagnostics& diagnostics_;
    OwnedFile summary_;
    std::chrono::system_clock::time_point startedAt_;
    std::chrono::steady_clock::time_point startedTick_;
    std::string port_;
    uint16_t base_ = 0;
    std::string device_;
    Stage stages_[2];
    int current_ = -1;      // the stage whose stream is crossing, -1 between streams
    uint64_t crossed_ = 0;  // the bytes from the PC that crossed the line
    const LineBridge* deviceEnd_ = nullptr;
    uint8_t lastFromPc_[3] = {};
    int identityLeft_ = 0;  // identity bytes still to come after the sync echo
    uint8_t identity_[2] = {};
    bool identitySeen_ = false;
    bool scriptSeen_ = false;
};

}  // namespace host
