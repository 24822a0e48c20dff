/*
 * Prints a fixed help text line by line; reportStatus also calls it after the abort message.
 */
#include "runrecords/usage.h"

#include "platform/platform.h"
#include "runrecords/records.h"

namespace {

// Entries without a newline rely on stdoutLine to end the line; a trailing one adds a blank line.
constexpr const char* kUsageLines[] = {
    "Usage :\n",
    " fwx [/c=n] [/i=n] [/a=n] [/b=n] [/?]",
    "      /c=n : Com Port where n = 1,2,3,4",
    "      /i=n : IRQ Number where n = 2,3,4,5,7",
    "      /a=n : Port Base Addr where n = Hex Address of Port",
    "      /b=n : Bit Rate Where n = 9600,19200,38400,57600,115200",
    "      /q   : Quiet switch for use with batch files",
    "      /?   : This message\n",
    "EXAMPLES   : The command to set FWX to com port 1 with a bit rate of 19200 :",
    "                  fwx /c=1 /b=19200 <cr>\n",
    "             The command to set a custom port at com port 3 address but an",
    "             IRQ at 2 :",
    "                  fwx /c=3 /i=2 <cr>\n",
};
// Adding or removing a line means changing this count too.
static_assert(sizeof(kUsageLines) / sizeof(kUsageLines[0]) == 13, "the usage text has 13 lines");

}  // namespace

StatusNumber printUsage() {
    for (const char* line : kUsageLines) {
        stdoutLine(line);
    }
    return ST_OK;
}
