// The station: flashes a set of slots, one fwx process for each unit, and shows and records
// every unit. It never downloads itself: each fwx has the program's whole state to itself, and
// a fault in one unit cannot reach another.
//
// Principles of operation:
// - Batch mode starts every slot at once and ends when all have ended. Watch mode flashes a
//   slot's unit when its device appears (after a moment for it to come up), shows the outcome
//   until the unit goes, and flashes the next one; it ends only when stopped.
// - A unit that fails on a line error is run again, up to the retries asked for; a unit whose
//   device went away during its run is "gone", whatever fwx ended with.
// - Stopping: the first stop starts no new unit and lets every running one finish, since a
//   modem cut mid-flash may be left without code; the second says what would be cut and asks
//   again; only a third, given after the question was shown, cuts.
// - Every run of fwx appends one record to each log as it ends, before the next event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "station/fwx_reports.h"
#include "station/slot_view.h"
#include "station/slots.h"
#include "station/station_display.h"
#include "station/station_system.h"
#include "station/unit_record.h"

namespace station {

struct StationSettings {
    std::vector<Slot> slots;
    std::vector<std::string> switches;
    std::string fwx;  // the program to run
    bool watch = false;
    int retries = 0;
    std::string keepOutput;  // the folder for each unit's output; empty for none
    std::string summaries;   // the folder for fwx's summaries
};

class Station {
  public:
    // `log` and `csv` may be null (not asked for); all must outlive the station.
    Station(StationSettings settings, StationSystem& system, StationDisplay& display,
            AppendFile* log, AppendFile* csv);

    // Runs until the batch is done or the station is stopped, and says how it went: the
    // final report on standard output; the exit status (exit_codes.h).
    int run();

  private:
    struct SlotRun {
        Slot slot;
        SlotLine line;
        int unit = -1;  // the system's number of its running fwx, -1 for none
        uint32_t attempt = 0;
        int number = 0;  // of the run of fwx, counted from 1 over the station's life
        double startedAt = 0;
        std::string startedUtc;
        std::string out;
        std::string err;
        std::string errLine;  // the part of a line of standard error that has come so far
        std::string summaryPath;
        std::string usbSerial;
        uint32_t lastBytes = 0;
        double lastSeconds = 0;
        bool present = false;
        bool goneMidRun = false;
        double goneAt = 0;
        bool cut = false;
        bool waitsForUnplug = false;  // watch mode: an outcome is shown until the unit goes
        double due = 0;               // when a settling or retrying slot starts
        std::string lastOutcome;      // watch mode: what the last unit came to
    };

    void startUnit(SlotRun& run);
    void output(SlotRun& run, const StationEvent& event);
    void progress(SlotRun& run, const ProgressReport& report);
    void ended(SlotRun& run, const StationEvent& event);
    void record(const SlotRun& run, const UnitRecord& record);
    void keepOutput(const SlotRun& run, const UnitRecord& record);
    void refreshDevices();
    void stop();
    void timers();
    bool finished() const;
    double nextDeadline() const;
    void show();
    int report();
    SlotRun* runOfUnit(int unit);
    int runningUnits() const;
    std::string runningList(bool withStage) const;
    void problem(const std::string& line);
    std::string stopMessage() const;

    StationSettings settings_;
    StationSystem& system_;
    StationDisplay& display_;
    AppendFile* log_;
    AppendFile* csv_;
    std::vector<SlotRun> runs_;
    double started_ = 0;
    double nextDeviceCheck_ = 0;
    int units_ = 0;  // runs of fwx started, for the kept output's file names
    int stops_ = 0;
    bool stopping_ = false;
    double askedAt_ = -1;  // when the question before cutting was shown, -1 when not asked
    std::string message_;
    int okUnits_ = 0;
    std::vector<std::string> failures_;  // a line for each unit that failed, went or was cut
    std::vector<std::string> problems_;  // what went wrong with the logs, said once each
};

}  // namespace station
