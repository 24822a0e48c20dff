// What one run of QEMU is set up from beside the program's switches: the environment's choice
// of kernel, boot image, PC, CPU and display, the boards the port plan wires, and what fwx-qemu
// makes before QEMU starts and keeps until it has ended.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machines/host/diagnostics.h"
#include "machines/host/environment.h"
#include "machines/qemu/board_relay.h"
#include "machines/qemu/child_process.h"
#include "machines/qemu/line_reports.h"
#include "machines/qemu/modem_process.h"
#include "machines/qemu/qemu_command.h"
#include "machines/qemu/qemu_session.h"
#include "machines/qemu/temp_folder.h"

namespace fwxqemu {

// Sets the plan's display (FWX_QEMU_DISPLAY: none unless it names one), boot image
// (FWX_QEMU_ISO), PC (FWX_QEMU_MACHINE), CPU (FWX_QEMU_CPU) and kernel (FWX_QEMU_KERNEL, else
// fwx-pc beside this executable in a build tree, or in the library folder where it is
// installed). False, with the reason said through `diagnostics`, for a display it does not
// know.
bool planFromEnvironment(QemuPlan& plan, host::Diagnostics& diagnostics);

// The boards the variables set explicitly wire, and the PCI card FWX_QEMU_PCI_SERIAL wires
// (with fwx.pci on the plan's kernel command line): a tty's board goes into `plan`, and one
// that names the simulator is returned, to be wired to its modem's pty once that is up. A
// modem asked for in virtual time is said to run in real time. With no tty wired, or with
// FWX_ALLOW_TEST_IMAGE=1, the command line gets fwx.allowtestimage.
std::vector<SimRequest> boardsOfPorts(const host::PortPlan& ports, QemuPlan& plan,
                                      host::Diagnostics& diagnostics);

// What the session uses that fwx-qemu makes beforehand: the private folder (with tvk.cfg's
// copy), the simulated modems, the kernel's line reports and a relay for each board. When
// this goes, the relays, the reports and the modems are stopped and the folder is removed.
class SessionParts {
  public:
    // Makes everything for `session`, starting the modems `sims` asks for, and wires it into
    // the session's plan. Returns 0, or the exit code to end with, the reason said through the
    // session's diagnostics.
    int prepare(SessionSettings& session, const std::vector<SimRequest>& sims);

  private:
    TempDir temp_;
    std::vector<Child> modems_;
    std::optional<LineReports> reports_;
    std::vector<std::unique_ptr<BoardRelay>> relays_;
};

}  // namespace fwxqemu
