// The standalone modem's run: the machine idles in real time, serving the line, until
// SIGINT or SIGTERM asks it to stop.
#pragma once

#include <string>

#include "machines/host/line_bridge.h"
#include "machines/pc/machine.h"

namespace modem {

// Says "fwx-modem: serving PATH" on standard output and runs `machine` until a stop is
// asked for and what the other process wrote last has been taken in by `hostSide`.
void serveUntilStopped(pc::Machine& machine, const host::LineBridge& hostSide,
                       const std::string& served);

}  // namespace modem
