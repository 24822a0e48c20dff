// Which device stands behind each UART, gathered from every place a user can say it.
//
// Four layers, each overriding the one below for the bases it names: the default (an unset
// COMn is the host's own COMn, HostNaming::comDevice), the system station file, the user's station
// file, the environment (FWX_COMn, FWX_PORT_<hex>) and the host options (--port). The winning
// settings of the station files and the options join the environment's variables, each with its
// source, in the one list the port plan is made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machines/host/environment.h"
#include "machines/host/failure.h"
#include "machines/host/host_naming.h"

namespace host {

// One "what is wired here" statement.
struct PortSetting {
    uint16_t base = 0;
    uint8_t com = 0;     // 1 to 4 when the base is a COM port's, else 0
    std::string value;   // a device path, or "sim" with options
    std::string source;  // who said it: "--port", "FWX_COM2", "/etc/xdg/fwx/ports.conf:3"
    // --port DEVICE names no port: it wires the one the switches choose, and has no base
    // until placeChosenPort gives it that one.
    bool chosenPort = false;
};

// Reads "COMn=VALUE" (n 1 to 4, "com" in either case) or "HEX=VALUE" (a base address of 1 to 4
// hex digits), blanks around the key and the value dropped; the setting has no source yet.
Result<PortSetting> parsePortSetting(const std::string& text);

// Gives every setting of `settings` that names the chosen port (--port DEVICE) the base
// address `base` the switches choose.
void placeChosenPort(std::vector<PortSetting>& settings, uint16_t base);

// The name a base address has: "COM2" for 0x2F8, else its hexadecimal digits ("280").
std::string portName(uint16_t base);

// The COM port (1 to 4) of a base address, or 0.
uint8_t comOfBase(uint16_t base);

// The settings that win, one per base: the four COM ports first (defaults included), then
// other bases in ascending order. `files` are the station files' settings from the lowest
// layer up, `environment` the variables of the environment, `options` the --port settings in
// command-line order (a later one wins); the defaults are `naming`'s.
std::vector<PortSetting> resolvePortSettings(const std::vector<PortSetting>& files,
                                             const Variables& environment,
                                             const std::vector<PortSetting>& options,
                                             const HostNaming& naming);

// The variables the wiring reads: `environment` with the settings of `resolved` that came
// from a station file or an option put in, each with who said it. An option replaces every
// variable for its base; a station file's setting fills a base the environment leaves unset.
Variables withPortSettings(const Variables& environment, const std::vector<PortSetting>& resolved);

// Whether a value names the built-in simulated modem rather than a device: "sim", or "sim:"
// and its options, which `options` then receives (empty for "sim"; unchanged otherwise).
bool namesSimulator(const std::string& value, std::string& options);
bool namesSimulator(const std::string& value);

}  // namespace host
