// The operator screens: the settings confirmation on standard output and the credits screen
// drawn directly on the text screen. The usage text is printed by the status catalogue's module
// (runrecords/usage.h), since the report of ST_USER_ABORT ends with it.
#pragma once

#include "runrecords/records.h"

// Shows LinkSettings and asks Y/N; keys other than y and n (either case) are ignored without a
// word. Returns ST_CONFIRMED for yes, ST_USER_ABORT for no.
StatusNumber confirmSettings();

// Draws the credits screen, waits for a key, restores the text mode and clears the screen.
// Returns ST_OK.
StatusNumber showCredits();

// The copyright notice, shown in the banner and on the credits screen.
inline constexpr const char* kCopyrightNotice = "Copyright (C) fwx developers";
