// Which device stands behind each UART, gathered from every place a user can say it.
//
// Four layers, each overriding the one below for the bases it names: the default (an unset
// COMn is /dev/ttyS(n-1)), the system station file, the user's station file, the environment
// (FWX_COMn, FWX_PORT_<hex>) and the host options (--port). The environment is what the
// wiring reads, so the winning settings of the station files and the options are written
// into it before the machine is built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// One "what is wired here" statement.
struct PortSetting {
    uint16_t base = 0;
    uint8_t com = 0;     // 1 to 4 when the base is a COM port's, else 0
    std::string value;   // a device path, or "sim" with options
    std::string source;  // who said it: "--port", "FWX_COM2", "/etc/xdg/fwx/ports.conf:3"
};

// Reads "COMn=VALUE" (n 1 to 4, "com" in either case) or "HEX=VALUE" (a base address of 1 to 4
// hex digits) into `setting`, blanks around the key and the value dropped. Returns an empty
// text on success, else what is wrong; `setting` is then unchanged except for its source.
std::string parsePortSetting(const std::string& text, PortSetting& setting);

// The name a base address has: "COM2" for 0x2F8, else its hexadecimal digits ("280").
std::string portName(uint16_t base);

// The COM port (1 to 4) of a base address, or 0.
uint8_t comOfBase(uint16_t base);

// The settings that win, one per base: the four COM ports first (defaults included), then
// other bases in ascending order. `files` are the station files' settings from the lowest
// layer up, `options` the --port settings in command-line order (a later one wins).
std::vector<PortSetting> resolvePortSettings(const std::vector<PortSetting>& files,
                                             const std::vector<PortSetting>& options);

// Writes the settings of `resolved` that came from a station file or an option into the
// environment, so that the wiring sees them: an option replaces every variable for its base,
// a station file's setting fills a base the environment leaves unset.
void applyPortSettings(const std::vector<PortSetting>& resolved);

// A line about the wiring that begins with the variable a setting of `resolved` was written
// into ("FWX_COM2: ...") names instead who said it: "--port COM2: ..." or
// "/etc/xdg/fwx/ports.conf:3: ...". Any other line comes back as it is.
std::string namingTheSource(const std::string& line, const std::vector<PortSetting>& resolved);

// Who said what the wiring reads from `variable`: the option or the file line whose setting
// of `resolved` was written into it, or the variable itself when the environment set it.
std::string sourceOf(const std::string& variable, const std::vector<PortSetting>& resolved);

// Whether a value names the built-in simulated modem rather than a device: "sim", or "sim:"
// and its options, which `options` then receives (empty for "sim"; unchanged otherwise).
bool namesSimulator(const std::string& value, std::string& options);
bool namesSimulator(const std::string& value);

}  // namespace host
