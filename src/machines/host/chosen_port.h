// What fwx says about the ports before the program starts, once the switches have chosen
// the UART the run uses.
//
// - A --port setting for a port the switches do not choose is said ("COM1 is wired, the
//   program uses COM2: add /c=1"), unless a --port names the chosen one as well.
// - The chosen port's device is looked at before the run (on Windows, by opening it alone and
//   closing it again); a device that is missing, no terminal, not permitted or held by
//   another process ends fwx before the program starts, with one line that names the port,
//   the device, who wired it and what is wrong, and exit 64. A setting that wires nothing
//   (an empty value) is said, and the run goes on to find no UART there.
// - When nothing wires the chosen port, its default device has no UART behind it, and the
//   machine has exactly one USB serial device, the line names that device and the command
//   that uses it. fwx never wires a device by itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machines/host/port_listing.h"
#include "machines/host/port_settings.h"

namespace host {

// What the host can tell of its devices without opening them.
struct DeviceFacts {
    // Why the device a setting's value names cannot be used, as the end of "COM2 is X
    // (source), which ...": "does not exist", "has no UART behind it"; empty when nothing is
    // seen.
    std::function<std::string(const std::string&)> problem;
    // The serial devices of the machine, as --list-ports finds them.
    std::function<std::vector<FoundSerialDevice>()> devices;
};

struct PortCheck {
    std::vector<std::string> notices;  // lines for standard error; the run goes on
    std::string refusal;  // when not empty, the one line with which fwx stops (exit 64)
};

// Checks the ports for a run that uses the UART at `base`: `settings` are the winning
// setting of each base (resolvePortSettings), `options` the --port settings, `program` and
// `args` the executable's name and the program's arguments (for the command a hint gives).
PortCheck checkChosenPort(const std::vector<PortSetting>& settings,
                          const std::vector<PortSetting>& options, uint16_t base,
                          const std::string& program, const std::vector<std::string>& args,
                          const DeviceFacts& facts);

// The words of a command as a POSIX shell takes them back: each word that holds anything but
// letters, digits and "/.,:=@%+_-" in single quotes.
std::string commandLine(const std::vector<std::string>& words);

}  // namespace host
