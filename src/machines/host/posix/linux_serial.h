// What the POSIX host takes from Linux alone: the serial driver's flags of a port (the
// low-latency mode of USB serial adapters, TIOCGSERIAL) and the controlling terminal as
// /proc tells it. Another POSIX system has its own of this file; the rest of the host folder
// asks these only.
#pragma once

#include <sys/types.h>

#include "machines/host/posix/system_calls.h"

namespace host {

// The serial driver's flags of `fd` into `flags`, asked through `calls`; false when it has
// none (a pty).
bool serialFlags(SystemCalls& calls, int fd, int& flags);
// Whether `flags` have low-latency mode on, and `flags` with it on.
bool hasLowLatency(int flags);
int withLowLatency(int flags);
// Sets the serial driver's flags of `fd` through `calls`; true when done.
bool setSerialFlags(SystemCalls& calls, int fd, int flags);
// The same with the system's own calls, from a signal handler: async-signal-safe (two ioctl
// calls).
void setSerialFlagsForSignal(int fd, int flags);

// Whether the character device `device` is /dev/tty or this process's controlling terminal
// by any of its names (a virtual console is also the current one, /dev/tty0).
bool namesControllingTerminal(dev_t device);

}  // namespace host
