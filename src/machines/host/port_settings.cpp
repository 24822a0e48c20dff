/*
 * Reads single port statements and merges the layers they come from until one setting per base
 * address is left. parsePortSetting makes a setting from text, resolvePortSettings lets later
 * layers replace earlier ones, and withPortSettings writes the winners from files and options back
 * as variables for the port plan. The base address is the identity throughout, and com is derived
 * from it. A --port setting without a port needs placeChosenPort before the merge, or it would be
 * merged under base 0. The source string also steers the code: withPortSettings decides by it what
 * to write and what to replace.
 */
#include "machines/host/port_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machines/host/environment.h"
#include "machines/pc/board.h"

namespace host {
namespace {

// What a value naming the simulated modem with options starts with.
constexpr const char* kSimPrefix = "sim:";

std::string trimmed(const std::string& text) {
    const char* blanks = " \t";
    const size_t first = text.find_first_not_of(blanks);
    // Text of blanks alone ends here, because substr with npos as its start would throw.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Whether `name` is a FWX_PORT_<hex> variable (not its _IRQ jumper) that names `base`, in any
// spelling.
bool namesPortOf(const std::string& name, uint16_t base) {
    const std::string prefix = "FWX_PORT_";
    uint16_t named = 0;
    // Comparing the parsed number instead of the text is what makes different spellings of one
    // address match.
    return name.rfind(prefix, 0) == 0 && parseBase(name.substr(prefix.size()), named) &&
           named == base;
}

}  // namespace

uint8_t comOfBase(uint16_t base) {
    for (uint8_t n = 1; n <= pc::kComPortCount; ++n) {
        // Ports count from 1 and the table from 0, which leaves 0 free to mean "not a COM port".
        if (pc::kComPorts[n - 1].base == base) {
            return n;
        }
    }
    return 0;
}

std::string portName(uint16_t base) {
    if (const uint8_t com = comOfBase(base); com != 0) {
        return "COM" + std::to_string(com);
    }
    // A 16-bit base needs at most four digits and the terminator, so eight bytes always hold it.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(base));
    return digits;
}

bool namesSimulator(const std::string& value, std::string& options) {
    if (value == "sim") {
        options.clear();
        return true;
    }
    // The colon is part of the prefix, so "simx" is taken as a device, while "sim:" alone gives
    // empty options just like "sim".
    if (value.rfind(kSimPrefix, 0) == 0) {
        options = value.substr(std::strlen(kSimPrefix));
        return true;
    }
    return false;
}

bool namesSimulator(const std::string& value) {
    std::string options;
    return namesSimulator(value, options);
}

void placeChosenPort(std::vector<PortSetting>& settings, uint16_t base) {
    for (PortSetting& setting : settings) {
        if (setting.chosenPort) {
            setting.base = base;
            // com has to follow the base, since both the sort order and the name of the variable
            // written later depend on it.
            setting.com = comOfBase(base);
        }
    }
}

Result<PortSetting> parsePortSetting(const std::string& text) {
    // Only the first equals sign splits the text, so a value may hold more of them: "COM1=sim:a=b"
    // gives the value "sim:a=b".
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return badSetting("expected COMn=DEVICE or HEX=DEVICE");
    }
    const std::string key = trimmed(text.substr(0, equals));
    const std::string value = trimmed(text.substr(equals + 1));
    uint16_t base = 0;
    // Four characters starting with COM are settled here, so "COM5" gets the message about the
    // range. "COM12" is longer, goes to parseBase and fails there, as O and M are not hex digits.
    if (key.size() == 4 && (key[0] == 'C' || key[0] == 'c') && (key[1] == 'O' || key[1] == 'o') &&
        (key[2] == 'M' || key[2] == 'm')) {
        if (key[3] < '1' || key[3] > '4') {
            return badSetting("the COM port must be 1 to 4");
        }
        base = pc::kComPorts[key[3] - '1'].base;
    } else if (!parseBase(key, base)) {
        return badSetting("\"" + key +
                          "\" is neither COM1 to COM4 nor a base address of 1 to 4 hex digits");
    }
    if (value.empty()) {
        return badSetting("no device after \"" + key + "=\"");
    }
    PortSetting setting;
    setting.base = base;
    // Taken from the base and not from the key, so "2F8=..." and "COM2=..." give the same setting.
    setting.com = comOfBase(base);
    setting.value = value;
    return setting;
}

std::vector<PortSetting> resolvePortSettings(const std::vector<PortSetting>& files,
                                             const Variables& environment,
                                             const std::vector<PortSetting>& options,
                                             const HostNaming& naming) {
    std::vector<PortSetting> resolved;
    auto put = [&resolved](const PortSetting& setting) {
        // A later call for the same base replaces the whole setting, source included, so the order
        // of the loops below is the order of precedence.
        auto same = std::find_if(resolved.begin(), resolved.end(),
                                 [&](const PortSetting& s) { return s.base == setting.base; });
        if (same != resolved.end()) {
            *same = setting;
        } else {
            resolved.push_back(setting);
        }
    };
    // Defaults go in first, which gives each COM port an entry even when nobody names it.
    for (uint8_t n = 1; n <= pc::kComPortCount; ++n) {
        put({pc::kComPorts[n - 1].base, n, naming.comDevice(n), "default"});
    }
    for (const PortSetting& setting : files) {
        put(setting);
    }
    for (const PortAssignment& assignment : portPlanFrom(environment).ports) {
        // A port of the plan that no variable set must not count here, or it would override a
        // station file's setting.
        if (assignment.explicitlySet) {
            put({assignment.base, comOfBase(assignment.base), assignment.value,
                 assignment.variable});
        }
    }
    for (const PortSetting& setting : options) {
        put(setting);
    }
    // COM ports come first by number, then the rest by address: 280, COM2, COM1 becomes COM1,
    // COM2, 280.
    std::stable_sort(resolved.begin(), resolved.end(),
                     [](const PortSetting& a, const PortSetting& b) {
                         const bool aCom = a.com != 0;
                         const bool bCom = b.com != 0;
                         if (aCom != bCom) {
                             return aCom;
                         }
                         return aCom ? a.com < b.com : a.base < b.base;
                     });
    return resolved;
}

namespace {

// Whether the environment says it already: a default or one of the variables.
bool fromTheEnvironment(const PortSetting& setting) {
    return setting.source == "default" || setting.source.rfind("FWX_", 0) == 0;
}

// The variable a setting of a station file or an option is written into.
std::string appliedVariable(const PortSetting& setting) {
    return setting.com != 0 ? comVariable(setting.com) : "FWX_PORT_" + portName(setting.base);
}

}  // namespace

namespace {

// The name of who said `setting`, as the user wrote it: "--port COM2", a file and line.
std::string sourceName(const PortSetting& setting) {
    return setting.source == "--port" ? "--port " + portName(setting.base) : setting.source;
}

}  // namespace

Variables withPortSettings(const Variables& environment, const std::vector<PortSetting>& resolved) {
    Variables variables = environment;
    for (const PortSetting& setting : resolved) {
        // These are either in the list already or are defaults, which must not turn into variables
        // that look as if the user had set them.
        if (fromTheEnvironment(setting)) {
            continue;
        }
        const std::string name = appliedVariable(setting);
        // The old entry goes first so that the name occurs once. For an option, the other spelling
        // goes too: --port for COM2 removes both FWX_COM2 and FWX_PORT_2F8, then adds FWX_COM2
        // with the new value.
        std::erase_if(variables, [&](const Variable& variable) {
            return variable.name == name ||
                   (setting.source == "--port" && namesPortOf(variable.name, setting.base));
        });
        variables.push_back(Variable{name, setting.value, sourceName(setting)});
    }
    return variables;
}

}  // namespace host
