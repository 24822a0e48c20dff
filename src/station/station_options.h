// fwx-station's command line: its options, the slots, and after "--" the DOS switches that
// every unit's fwx gets.
//
//   fwx-station [OPTIONS] [SLOT...] [-- SWITCH...]
//
// Words that begin with two dashes are the station's options until a lone "--"; any other
// word before it is a slot (slots.h); every word after it is a switch of the downloader.
#pragma once

#include <string>
#include <vector>

#include "station/slots.h"

namespace station {

struct StationOptions {
    bool help = false;
    bool version = false;
    bool watch = false;       // --watch: flash each unit plugged in, until stopped
    bool plain = false;       // --plain: plain lines even on a terminal
    int retries = 0;          // --retries N: runs again after a line error
    std::string logPath;      // --log FILE: one JSON line per unit
    std::string csvPath;      // --csv FILE: one CSV row per unit
    std::string keepOutput;   // --keep-output DIR: each unit's fwx output
    std::string slotsFile;    // --slots FILE: the station file to read
    std::string fwxProgram;   // --fwx PROGRAM: the fwx to run
    std::vector<Slot> slots;  // named on the command line, in order
    std::vector<std::string> switches;
};

// The most retries a unit gets: each takes a whole download's time.
inline constexpr int kMaxRetries = 9;

// Reads `arguments` (without the program's own name) into `options`. The failure (exit 64) is
// one line that says which word is wrong and why.
Status parseStationOptions(const std::vector<std::string>& arguments, StationOptions& options);

// The --help text, with the host's words for an example of slots ("COM3 COM4") and for where
// its station files are.
std::string stationUsage(const std::string& deviceExample, const std::string& stationFiles);

}  // namespace station
