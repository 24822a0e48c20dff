/*
 * Holds the process-wide state for open tty links: a count that decides when SIGHUP is ignored,
 * and a fixed table of port settings that a signal handler can read without allocating or locking.
 * The valid marks tell the handler which slots and flags to use, so they are set last.
 */
#include "machines/host/posix/host_signals.h"

#include <signal.h>

#include "machines/host/posix/linux_serial.h"

namespace host {

namespace {

struct RememberedPort {
    volatile sig_atomic_t fd = -1;
    termios settings{};
    volatile sig_atomic_t serialFlags = 0;
    volatile sig_atomic_t serialValid = 0;
    volatile sig_atomic_t valid = 0;
};

constexpr int kMaxPorts = 4;
RememberedPort ports[kMaxPorts];
int openLinks = 0;
struct sigaction hangupBefore {};

}  // namespace

void linkStarted() {
    // Only the first link saves the old action; a second save would record SIG_IGN as the action
    // to return to.
    if (openLinks++ == 0) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGHUP, &ignore, &hangupBefore);
    }
}

void linkEnded() {
    // The check for zero keeps an unmatched call from driving the count negative.
    if (openLinks > 0 && --openLinks == 0) {
        sigaction(SIGHUP, &hangupBefore, nullptr);
    }
}

void rememberPortSettings(int fd, const termios& settings) {
    for (RememberedPort& port : ports) {
        if (port.valid == 0 || port.fd == fd) {
            // Cleared before the copy so that a handler running midway skips the slot instead of
            // applying half-written settings.
            port.valid = 0;
            port.fd = fd;
            port.settings = settings;
            port.settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
            // Driver flags left by an earlier user of the slot must not be applied to this port.
            port.serialValid = 0;
            port.valid = 1;
            return;
        }
    }
}

void rememberPortSerialFlags(int fd, int flags) {
    for (RememberedPort& port : ports) {
        if (port.valid != 0 && port.fd == fd) {
            port.serialValid = 0;
            port.serialFlags = flags;
            port.serialValid = 1;
        }
    }
}

void forgetPortForSignals(int fd) {
    for (RememberedPort& port : ports) {
        if (port.valid != 0 && port.fd == fd) {
            port.valid = 0;
            port.fd = -1;
        }
    }
}

void restorePortsForSignal() {
    for (RememberedPort& port : ports) {
        if (port.valid != 0) {
            if (port.serialValid != 0) {
                setSerialFlagsForSignal(port.fd, port.serialFlags);
            }
            // TCSANOW applies the settings without waiting for pending output to drain, which
            // could hold up the handler.
            tcsetattr(port.fd, TCSANOW, &port.settings);
        }
    }
}

}  // namespace host
