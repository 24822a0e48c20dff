// What a whole run prints, piece by piece, for comparing runs byte for byte.
#pragma once

#include <string>

#include "runcontrol/expected_text.h"

namespace scenario {

inline const std::string kLooking = "  Looking for modem...\n";
inline const std::string kErasing = "  Erasing *FLASH* memory\n";
inline const std::string kSendingLoader = "  Transmitting Loader...\n";
inline const std::string kCalculating = "  Modem Calculating CRC...\n";
inline const std::string kWaitingReset = "  Waiting for modem to reset...\n";
inline const std::string kSuccess = "  Modem reports successful download!\n";
// What comes before the modem's answers to a configuration script.
inline const std::string kScriptHeading =
    "\nWAITING FOR MODEM TO RESET...\nNow running configuration file...\n\n";
inline const std::string kUnknown = "  ERROR(31) Unknown message encountered\n\n";

// The modem-code phase up to its verdict wait: the heading, the empty bar with the cursor
// back on its first cell (the ticks go by direct console output), the line after the bar.
inline std::string sendingModemCode() {
    return "  Transmitting Modem Code...\n  " + std::string(50, '\xB0') + std::string(50, '\b') +
           "\n" + kCalculating;
}

inline std::string error(int status, const std::string& text) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", status);
    return "  ERROR(" + std::string(number) + ") " + text + "\n";
}

// A verbose run with /p: the banner, then `phases`, the empty line after the chain, `report`.
inline std::string verbose(const std::string& phases, const std::string& report) {
    return fwxtest::kBannerAndValidation + phases + "\n" + report;
}

// The phases of a verbose run that gets through both stages.
inline std::string verboseStages() {
    return kLooking + kErasing + kSendingLoader + kCalculating + kWaitingReset + kLooking +
           kErasing + sendingModemCode();
}

}  // namespace scenario
