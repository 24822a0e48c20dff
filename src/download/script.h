// The configuration script runner's file, buffer and timing. The operation itself is declared
// in download/download.h.
#pragma once

#include <cstdint>

inline constexpr const char* kScriptFileName = "tvk.cfg";
// One read delivers at most kScriptLineBuffer - 1 characters and a NUL.
inline constexpr uint16_t kScriptLineBuffer = 80;

inline constexpr uint16_t kScriptBudgetTicks = 252;
inline constexpr uint16_t kScriptFirstLineDelayTicks = 72;
// An answer must begin this soon after its line and go on with gaps no longer than the next.
inline constexpr uint16_t kAnswerFirstByteTicks = 9;
inline constexpr uint16_t kAnswerGapTicks = 18;
inline constexpr uint16_t kBudgetRefreshTicks = 180;
// The longest a single answer is echoed. A modem that talks on past it would hold the run, and
// the locked keyboard, for ever; the script ends there instead.
inline constexpr uint16_t kAnswerLimitTicks = 2185;

// The most reads of at most kScriptLineBuffer - 1 characters the script plays: far more than
// any modem's configuration, and a bound on a file that never ends (one that is still being
// written, or a huge file). Past it the script ends with kScriptTooLongMessage.
inline constexpr uint32_t kScriptLineLimit = 100000;
inline constexpr const char* kScriptTooLongMessage =
    "\nConfiguration file too long: stopped after 100000 lines";
