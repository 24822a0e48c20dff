// What stands behind each UART of the PC model, taken from the environment.
//
// FWX_COM1 to FWX_COM4 name what is wired to the UARTs at 0x3F8, 0x2F8, 0x3E8 and 0x2E8 (IRQ 4,
// 3, 4, 3); FWX_PORT_<hex base> does the same for another base address. An address with
// nothing wired behaves as a missing UART: its ports read 0xFF and writes to them are lost.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace host {

// One UART the environment asks for.
struct PortAssignment {
    uint16_t base = 0;
    uint8_t irq = 0;             // the line the UART drives: 4 or 3 for the COM ports
    std::string variable;        // the environment variable that asked for it, e.g. "FWX_COM2"
    std::string value;           // what it says: a tty path, or "sim" with options
    bool explicitlySet = false;  // false for a COM port whose variable is unset
};

// The UARTs named by the environment: the four COM ports (set or not) in order, then each
// FWX_PORT_<hex> variable whose name holds a base address of 1 to 4 hex digits, by base.
// An explicit FWX_PORT_ for a COM base replaces that COM port's entry. FWX_PORT_<hex>_IRQ=<n>
// sets the IRQ line (2 to 7) of the board at that base; otherwise a COM base has its standard
// line and another base IRQ 4. A FWX_PORT_ variable with another suffix, or an IRQ out of
// range, is ignored, with a line on standard error when `reportMistakes` is set.
std::vector<PortAssignment> portAssignmentsFromEnvironment(bool reportMistakes = false);

// The base address named by the suffix of a FWX_PORT_ variable: 1 to 4 hex digits, either
// case. False, with `base` unchanged, for anything else.
bool parseBase(const std::string& suffix, uint16_t& base);

// The clock the machine runs on: real time, as a host tty and a person at the keyboard need,
// unless what the environment wires asks for virtual time.
pc::ClockMode clockModeFromEnvironment();

// Something wired to the machine that must live as long as it: a UART with its line and far
// end, for instance.
class Attachment {
  public:
    virtual ~Attachment() = default;
};

// Everything the environment wired to a machine; destroy it before the machine.
struct Wiring {
    std::vector<std::unique_ptr<Attachment>> attachments;
};

// Wires what the environment names to `machine`. Values that name nothing this build can
// attach leave the UART missing.
std::unique_ptr<Wiring> wireFromEnvironment(pc::Machine& machine);

}  // namespace host
