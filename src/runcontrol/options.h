// Command-line options: one switch per argument, a slash, a letter in either case and, for
// /A, /B, /C and /I, an equals sign directly after the letter and a value. Characters after
// what a switch uses are ignored. Each accepted switch updates LinkSettings or RunFlags; a
// later switch overrides what an earlier one set.
#pragma once

#include "runrecords/records.h"

// Reads one argument. Returns ST_PROCEED when it was accepted and the scan goes on, ST_OK
// after the usage text or the credits switch, or an error status from ST_BAD_PARAMETER to
// ST_SYNTAX_I. Prints nothing itself except the usage text (/?) and the credits screen (/TVK).
StatusNumber parseOption(const char* argument);
// As parseOption, and with the same effect on the settings, but it shows nothing: for a host
// that needs to know the settings a command line chooses before the program runs.
StatusNumber checkOption(const char* argument);

// The value parsers. Each takes the argument from its option letter on (the text after the
// slash) and returns ST_PROCEED or its own error numbers.

// /A=hex: ST_SYNTAX_A without "=", ST_NOT_HEX when the value holds a non-hex character. The
// leading hex digits are read into basePort (low 16 bits; unchanged when there are none) and
// the port becomes custom, even when the result is ST_NOT_HEX.
StatusNumber parseBaseAddress(const char* text);
// /B=rate: ST_SYNTAX_B without "=", ST_BAD_BIT_RATE when the first two characters of the value
// are none of the known prefixes (settings then unchanged).
StatusNumber parseBitRate(const char* text);
// /C=n: ST_SYNTAX_C without "=", ST_BAD_COM_PORT unless the value begins with 1 to 4 (settings
// then unchanged).
StatusNumber parseComPort(const char* text);
// /I=n: the port becomes custom first, whatever follows; then ST_SYNTAX_I without "=",
// ST_BAD_IRQ unless the value begins with 2, 3, 4, 5 or 7.
StatusNumber parseIrq(const char* text);
