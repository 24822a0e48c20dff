// The COM ports open for the run and the settings each had before, where the console's control
// handler can reach them: when the console closes (or the session ends) the process ends
// without unwinding, and the ports are put back first, as a signal puts them back on Linux.
#pragma once

#include <windows.h>

namespace host {

// Keeps `port`'s settings from before the run (up to a handful of ports at once).
void rememberPortForExit(HANDLE port, const DCB& settings);
void forgetPortForExit(HANDLE port);

// Puts every remembered port back as it was found. Safe from the control handler's thread.
void restorePortsForExit();

}  // namespace host
