// One run of QEMU for fwx-qemu, from start to the exit code, with everything it started
// stopped and its files removed however it ends.
//
// The guest's standard output (the 0xE9 console) reaches fwx-qemu's standard output as it
// comes; keys typed on standard input reach the guest keyboard through QMP. A non-terminal
// standard input that ends leaves the answer N: an N key goes to the guest every quarter of a
// second from then on (the program reads keys only at its question; during the download its
// keyboard lock discards them). A guest that stops without its exit code byte (a reset or a
// shutdown: the boot image's menu entries, a triple fault) has its text screen shown on
// standard error.
#pragma once

#include <string>
#include <vector>

#include "machines/host/diagnostics.h"
#include "machines/qemu/board_relay.h"
#include "machines/qemu/child_process.h"
#include "machines/qemu/line_reports.h"
#include "machines/qemu/qemu_command.h"

namespace fwxqemu {

// fwx-qemu's own exit codes, beside the program's.
inline constexpr int kExitBadSetting = 64;
inline constexpr int kExitNoExitCode = 71;

struct SessionSettings {
    QemuPlan plan;
    std::string tempDir;  // private folder for the screen dump
    // When not empty, the guest's last screen is written there as text once it has given its
    // exit code (the guest then waits for a key until fwx-qemu has read its screen and ended
    // QEMU).
    std::string screenFile;
    bool forwardKeys = true;  // false with a display that takes the keyboard itself
    bool holdOutput = false;  // standard output only once QEMU has ended (a display owns the tty)
    std::vector<BoardRelay*> relays;           // one per serial board, in the order of plan.boards
    LineReports* reports = nullptr;            // the kernel's line reports, which the relays follow
    host::Diagnostics* diagnostics = nullptr;  // what fwx-qemu has to say; must be set
};

// Runs QEMU to its end and returns fwx-qemu's exit code: the guest's exit code byte, or 71.
// Returns early, with the signal left for endingSignal(), when an ending signal arrives.
int runSession(const SessionSettings& settings);

}  // namespace fwxqemu
