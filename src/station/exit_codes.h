// How fwx-station ends, for the scripts and batch files that run it.
#pragma once

namespace station {

// Every unit the station flashed succeeded, and in batch mode every slot was flashed.
inline constexpr int kExitAllFlashed = 0;
// At least one unit failed, went away mid-download or was cut; the station lists them.
inline constexpr int kExitSomeFailed = 1;
// The station was stopped before it had flashed every slot, and none failed.
inline constexpr int kExitStopped = 2;
// A setting of the station cannot be used: a bad option, slot, station file line, log file
// or device. Nothing was flashed.
inline constexpr int kExitBadSetting = 64;

}  // namespace station
