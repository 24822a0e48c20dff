// The processes fwx-qemu starts (QEMU, the simulated modems) and the signals that end
// fwx-qemu once it has stopped them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace fwxqemu {

// A child process with one owner: stopped (TERM, then KILL after two seconds) and reaped when
// the owner goes, handed on by moving, and dead with fwx-qemu should fwx-qemu be killed
// outright.
class Child {
  public:
    // Starts `args` (args[0] found on PATH), with standard input from /dev/null when
    // `nullStdin`, standard output to `stdoutPath` unless empty, and the descriptors
    // `inherited` open in it under their numbers (no other of ours). The failure says why it
    // cannot be run.
    static fwx::Result<Child> start(const std::vector<std::string>& args, bool nullStdin,
                                    const std::string& stdoutPath,
                                    const std::vector<int>& inherited = {});
    ~Child() { stop(); }
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Child& operator=(Child&& other) noexcept {
        if (this != &other) {
            stop();
            pid_ = std::exchange(other.pid_, -1);
        }
        return *this;
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // True once the child has ended (reaped).
    bool ended();
    void stop();
    pid_t pid() const { return pid_; }

  private:
    explicit Child(pid_t pid) : pid_(pid) {}

    pid_t pid_ = -1;
};

// Signals that end fwx-qemu: they are caught, and re-raised once everything is cleaned up.
void catchEndingSignals();
// The signal that asked fwx-qemu to end, 0 if none.
int endingSignal();
// Ends fwx-qemu by the signal that asked for it, with its default action.
[[noreturn]] void reraise(int signal);
// A descriptor that becomes readable when a signal arrives, for the loop that waits in poll();
// -1 before catchEndingSignals. Read it empty after each wake-up.
int signalWakeFd();

}  // namespace fwxqemu
