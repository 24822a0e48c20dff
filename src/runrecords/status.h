// The status catalogue: the message of every status number and the rule that turns the final
// status into the DOS exit code.
#pragma once

#include <cstdint>

// Prints the message of `status` on standard output. Numbers without a message of their own
// (2, 17, 19, 31, 32, below 1 and above 30) print the one "Unknown message" line, which carries
// the fixed number 31 whatever `status` is. Status 1 is followed by the usage text.
void reportStatus(int16_t status);

// The DOS exit code, 0 to 255, for a final status: 0 for ST_SUCCESS, otherwise the low 8 bits
// of the status (a sign-extended modem byte exits with the byte's value). A status whose low
// 8 bits are 0 would pass for a success, so it exits with 31, the number its message shows.
uint8_t exitCodeFor(int16_t status);
