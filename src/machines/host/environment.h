// What stands behind each UART of the PC model, taken from the environment: the port plan.
//
// FWX_COM1 to FWX_COM4 name what is wired to the UARTs at 0x3F8, 0x2F8, 0x3E8 and 0x2E8 (IRQ 4,
// 3, 4, 3); FWX_PORT_<hex base> does the same for another base address. An address with
// nothing wired behaves as a missing UART: its ports read 0xFF and writes to them are lost.
// A setting that cannot be used stops fwx before the program starts (kExitBadHostSetting).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machines/pc/line.h"
#include "machines/pc/machine.h"

namespace modem {
struct Settings;
}  // namespace modem

namespace host {

// One UART the environment asks for.
struct PortAssignment {
    uint16_t base = 0;
    uint8_t irq = 0;             // the line the UART drives: 4 or 3 for the COM ports
    std::string variable;        // the environment variable that asked for it, e.g. "FWX_COM2"
    std::string source;          // who the user said it through, for messages; else `variable`
    std::string value;           // what it says: a tty path, or "sim" with options
    bool explicitlySet = false;  // false for a COM port whose variable is unset
    // The device it is wired to: `value` when set, else (an unset COM port) the host's own
    // serial port of that number. Set by setUpPorts; empty for none.
    std::string device;
    bool simulated = false;                      // the value names the built-in simulated modem...
    std::shared_ptr<const modem::Settings> sim;  // ...with these settings...
    bool simFast = false;                        // ...which ask for virtual time
};

// The UARTs the environment asks for, checked before anything is wired.
struct PortPlan {
    // The four COM ports (set or not) in order, then each other base address, by address.
    std::vector<PortAssignment> ports;
    // One line each, for standard error: two settings that name one base address or one
    // board's IRQ, and the one that wins.
    std::vector<std::string> notices;
    // The first bad setting, as one line for standard error; empty when every one is good.
    // A plan with an error must not be wired: fwx stops before the program starts.
    std::string error;
    // FWX_TRACE: the file the character trace of every port goes to; empty for none.
    std::string trace;
    // FWX_ALLOW_TEST_IMAGE=1: a payload that is the test image may go to a device.
    bool allowTestImage = false;
};

// A variable as the wiring reads it: its name and value, and who said it, for messages (the
// variable itself, or the option or station file line whose setting it carries).
struct Variable {
    std::string name;
    std::string value;
    std::string source;
};
using Variables = std::vector<Variable>;

// Reads FWX_COM1 to FWX_COM4, FWX_PORT_<hex> (a base address of 1 to 4 hex digits, either
// case) and FWX_PORT_<hex>_IRQ (the line, 2 to 7, the board at that base is jumpered to;
// otherwise a COM base has its standard line and another base IRQ 4). A simulated modem's
// options are parsed here, so that a mistake in them is a bad setting like any other.
// Where two variables name one base, FWX_PORT_<hex> wins over FWX_COMn: it names the address
// itself, which is what the program is told with /a=. Between two spellings of one base
// (FWX_PORT_2F8, FWX_PORT_02f8) the first in name order wins. Either way it is a notice.
// FWX_TRACE names the file of the character trace; FWX_ALLOW_TEST_IMAGE=1 (that value alone)
// allows the test image on a device.
PortPlan portPlanFrom(const Variables& variables);

// A base address as the messages write it: "0x2F8".
std::string hexBase(uint16_t base);

// The variable that names what is wired to COM `n` (1 to 4): "FWX_COM1" and so on.
std::string comVariable(uint8_t n);

// The base address named by the suffix of a FWX_PORT_ variable: 1 to 4 hex digits, either
// case. False, with `base` unchanged, for anything else.
bool parseBase(const std::string& suffix, uint16_t& base);

// The clock the machine runs on: real time, as a host tty and a person at the keyboard need,
// unless every simulated modem asks for virtual time and no tty is wired.
pc::ClockMode clockModeFor(const std::vector<PortAssignment>& ports);

}  // namespace host
