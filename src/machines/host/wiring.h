// What the port plan becomes on a machine: a serial board at each wired base address, with a
// host tty or the built-in simulated modem behind its UART, and the character trace that
// FWX_TRACE asks for.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "machines/host/diagnostics.h"
#include "machines/host/environment.h"
#include "machines/host/host_system.h"
#include "machines/host/line_bridge.h"
#include "machines/pc/line.h"
#include "machines/pc/machine.h"

namespace host {

// Something wired to the machine that must live as long as it: a UART with its line and far
// end, for instance.
class Attachment {
  public:
    virtual ~Attachment() = default;
};

// Everything the environment wired to a machine; destroy it before the machine.
struct Wiring {
    std::vector<std::unique_ptr<Attachment>> attachments;
    // The line of the UART at each wired base address.
    std::vector<std::pair<uint16_t, pc::SerialLine*>> lines;

    // The line of the UART at `base`, or null when nothing is wired there.
    pc::SerialLine* lineAt(uint16_t base) const;
    // The line end toward the host device at each base address wired to a tty.
    std::vector<std::pair<uint16_t, const LineBridge*>> devices;

    // The line end toward the host device at `base`, or null when no tty is wired there.
    const LineBridge* deviceAt(uint16_t base) const;
};

// Wires the ports of `plan` (one without error, as setUpPorts makes it) to `machine`, with the
// character trace it asks for. A port without a device leaves its UART missing. The ttys open
// through `system`; what the wiring and its attachments have to say goes to `diagnostics`.
// Both must outlive the wiring.
std::unique_ptr<Wiring> wirePorts(pc::Machine& machine, const PortPlan& plan, HostSystem& system,
                                  Diagnostics& diagnostics);

}  // namespace host
