// What signals may and may not do to a run that drives a host tty.
//
// While a link to a tty is open a hang-up of the terminal is ignored: the modem is being
// flashed, and stopping half-way would leave it with no working code. A signal that does end
// the run (SIGTERM, for one) first puts every open port's settings back; the terminal's own
// handler calls restorePortsForSignal() for that before it re-raises.
#pragma once

#include <termios.h>

namespace host {

// A tty link has opened: SIGHUP is ignored from now until the last link has ended.
void linkStarted();
// A tty link has ended: when it was the last, SIGHUP gets back the action it had before.
void linkEnded();

// Keeps the settings found when a port was opened so that a signal handler can put them
// back (with HUPCL clear, so the modem is not hung up). At most four ports are kept; further
// ones are not restored on a signal.
void rememberPortSettings(int fd, const termios& settings);
// Keeps the serial driver flags found when a port was opened (low-latency mode was then
// changed) so that a signal handler can put them back too. Call after rememberPortSettings.
void rememberPortSerialFlags(int fd, int flags);
void forgetPortForSignals(int fd);

// Puts back the settings (and serial driver flags, where changed) of every remembered port.
// Async-signal-safe: only tcsetattr and ioctl.
void restorePortsForSignal();

}  // namespace host
