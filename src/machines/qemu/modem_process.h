// The simulated modems fwx-qemu starts: fwx-modem on a pty of its own for each port variable
// that names the simulator, its serial board then wired to that pty.
#pragma once

#include <string>
#include <vector>

#include "machines/host/diagnostics.h"
#include "machines/qemu/child_process.h"
#include "machines/qemu/qemu_command.h"

namespace fwxqemu {

// A simulated modem asked for by a port variable.
struct SimRequest {
    SerialBoard board;
    std::string variable;
    std::string options;
};

// Starts `executable` (fwx-modem) for `sim` on a pty of its own, one more of `modems`, its
// standard output in `dir`, and waits (five seconds at most) for the path it serves. Empty,
// with the reason said through `diagnostics`, when it did not come up.
std::string startModem(std::vector<Child>& modems, const SimRequest& sim,
                       const std::string& executable, const std::string& dir,
                       host::Diagnostics& diagnostics);

}  // namespace fwxqemu
