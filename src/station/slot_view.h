// What the station shows of each slot and of the whole, whichever way it is shown: a live view
// redrawn in place on a terminal, or plain lines in a log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace station {

enum class Phase : uint8_t {
    Waiting,     // no unit yet: batch mode before its start, watch mode until one is plugged in
    Settling,    // watch mode: a unit was plugged in and is given a moment to come up
    Starting,    // fwx runs and wakes the modem
    Loader,      // the loader streams
    ModemCode,   // the modem code streams, then the modem checks it
    Script,      // the configuration script plays
    Retrying,    // a line error: the unit is run again shortly
    Ok,          // flashed
    Failed,      // fwx ended with an error
    Gone,        // the unit went away while it was being flashed
    Cut,         // stopped by the operator mid-run
    NotFlashed,  // batch mode: the station was stopped before this slot's turn
};

// A unit is being worked on: fwx runs, or is about to.
bool isRunning(Phase phase);
// How a run ended: the phase stays until the unit is unplugged (watch) or the station ends.
bool isOutcome(Phase phase);
// The word the views show: "waiting", "loader", "modem code", "OK", "FAILED", ...
const char* phaseWord(Phase phase);

struct SlotLine {
    std::string name;
    std::string device;
    Phase phase = Phase::Waiting;
    int percent = -1;     // of the stream that runs or ran last, -1 before any
    uint32_t bytes = 0;   // of that stream, sent
    double rate = 0;      // bytes a second of that stream, 0 when not known yet
    double elapsed = -1;  // seconds since fwx started, -1 when it has not
    std::string note;     // the status text of an outcome, or what the slot waits for
};

struct ViewTotals {
    int ok = 0;
    int failed = 0;  // failed, gone or cut
    int running = 0;
    int waiting = 0;
    double unitsPerHour = -1;  // -1 while too little time has passed to tell
    double elapsed = 0;        // since the station started
    std::string message;       // a line for the operator (stopping, a question), or empty
};

}  // namespace station
