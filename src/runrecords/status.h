// The status catalogue: the message of every status number and the rule that turns the final
// status into the DOS exit code.
#pragma once

#include <cstdint>

#include "runrecords/records.h"

// Prints the message of `status` on standard output. Numbers without a message of their own
// (2, 17, 19, 31, 32, below 1 and above 30) print the one "Unknown message" line, which carries
// the fixed number 31 whatever `status` is. Status 1 is followed by the usage text.
void reportStatus(StatusNumber status);

// The message reportStatus shows for `status`, for a host that records it, in `text`: the
// catalogue's entry, or the "Unknown message" line for a number without one. Returns 1 when
// the text is a format whose one conversion takes the status number ("%02d"), 0 when it
// stands as it is. The usage text that follows status 1 is not part of it.
uint8_t statusMessage(StatusNumber status, const char** text);

// The DOS exit code, 0 to 255, for a final status: 0 for ST_SUCCESS, otherwise the low 8 bits
// of the status (a sign-extended modem byte exits with the byte's value). A status whose low
// 8 bits are 0 would pass for a success, so it exits with 31, the number its message shows.
uint8_t exitCodeFor(StatusNumber status);

// The status a run stores for a modem byte that is not one of the modem's own statuses: no
// message of its own, so it prints the "Unknown message" line and exits with 31.
inline constexpr StatusNumber kForeignModemStatus = StatusNumber{0};

// The status that a status byte from the modem (an erase report, a verdict) stands for. The
// modem's own statuses pass through untranslated: 20 to 22, 24 to 29, and every other byte
// that is not a number of the program's own, sign-extended (0x80 and above keep their value
// as exit code). A byte equal to a number the program produces itself (1 to 19, 23, 30) is not
// the modem's: taken as it stands it would read as an operator's N, a help screen or a bad
// switch, so it becomes kForeignModemStatus.
StatusNumber statusOfModemByte(uint8_t byte);
