// What the station asks of each fwx and what it reads back: the command line of a unit's
// run, fwx's --progress lines on standard error, and the status text its standard output ends
// with.
//
// fwx writes its progress lines unbuffered as they happen ("fwx: loader: 10%, 134 of 1343
// bytes, 2.5 s", "fwx: script: started, 31.0 s"); its standard output, redirected, comes in
// blocks of 512 bytes, so the station reads the program's own words from it only at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace station {

// The arguments after fwx's own name for one unit: the slot's device wired to the port the
// switches choose (--port DEVICE), the progress lines and the summary asked for, /q and the
// switches.
std::vector<std::string> unitArguments(const std::string& device,
                                       const std::vector<std::string>& switches,
                                       const std::string& summaryPath);

// The arguments of a run that only checks the switches: they are read as for a download and
// the usage switch after them ends the run with status 3 (kSwitchesAccepted) before any port
// is touched; a refused switch ends it with its own status (4 to 12) first.
std::vector<std::string> switchCheckArguments(const std::vector<std::string>& switches);
inline constexpr int kSwitchesAccepted = 3;

struct ProgressReport {
    enum class Stage { Loader, ModemCode, Script };
    Stage stage = Stage::Loader;
    int percent = 0;
    uint32_t bytes = 0;
    uint32_t total = 0;
    double seconds = 0;  // the line time since the run began
};

// The progress line `line` of fwx's standard error (without its newline); empty for any other
// line.
std::optional<ProgressReport> parseProgressLine(std::string_view line);

// The words a failed run ended with: the last of the program's "ERROR(nn) ..." lines in
// `standardOutput`, else the last line fwx itself said on `standardError` that is not a
// progress line (without "fwx: "), else empty.
std::string failureText(const std::string& standardOutput, const std::string& standardError);

// Whether fwx's exit code says the line failed (no answer, a handshake that failed, a modem's
// report of a bad checksum, CRC or gap, an unexpected byte), so that another run may succeed;
// a refused modem, a flash that cannot be erased or written, or a setting is not.
bool isLineError(int exitCode);

}  // namespace station
