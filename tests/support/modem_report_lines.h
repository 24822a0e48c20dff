// What the standalone simulated modem's report says of a whole run, as the tests of other
// PCs (QEMU's, DOSBox's) look for it: the go commands line (each handshake's go command, as
// the stage's phase code and its command pair, or the refusal byte) and whether a stage's
// flash matched. Header only, without GoogleTest.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "protocol/protocol.h"

namespace hostrun {

inline std::string reportHex(uint8_t byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", byte);
    return text;
}

inline std::string goCommand(uint8_t phase, const uint8_t* pair) {
    return reportHex(phase) + " " + reportHex(pair[0]) + " " + reportHex(pair[1]);
}

inline const std::string kLoaderOnly = "go commands: " + goCommand(2, LoaderCommandPair) + "\n";
inline const std::string kGoBoth = "go commands: " + goCommand(2, LoaderCommandPair) + ", " +
                                   goCommand(4, ModemCodeCommandPair) + "\n";
inline const std::string kRefused = "go commands: " + reportHex(kRefusalByte) + "\n";
inline const std::string kNoCommand = "go commands:\n";

inline bool stageMatched(const std::string& report, int stage) {
    return report.find("stage " + std::to_string(stage) + " flash matched: yes") !=
           std::string::npos;
}

}  // namespace hostrun
