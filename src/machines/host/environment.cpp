/*
 * Turns a list of variables into a port plan without opening a device. portPlanFrom lays down the
 * COM ports, goes through the FWX_PORT_ variables to replace COM entries or collect other bases,
 * and applies the IRQ settings once the ports are all there. The simulated modem's options are
 * parsed last, on the values that remain. The first error is kept and the work goes on, so a plan
 * with an error is still filled in and its error must be looked at. clockModeFor depends on the
 * flags that this last step sets.
 */
#include "machines/host/environment.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "machines/host/port_settings.h"
#include "machines/pc/board.h"
#include "modem/settings.h"

namespace host {
namespace {

constexpr const char* kPortPrefix = "FWX_PORT_";
// FWX_PORT_<hex>_IRQ=<n>: the interrupt line the board at that base is jumpered to.
constexpr const char* kIrqSuffix = "_IRQ";

}  // namespace

std::string hexBase(uint16_t base) {
    // The longest text, 0xFFFF, takes six characters and the closing null a seventh.
    char text[8];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(base));
    return text;
}

std::string comVariable(uint8_t n) {
    return "FWX_COM" + std::to_string(n);
}

bool parseBase(const std::string& suffix, uint16_t& base) {
    // Four hex digits are 16 bits, so the shifts below cannot push a digit out of `value`.
    if (suffix.empty() || suffix.size() > 4) {
        return false;
    }
    uint16_t value = 0;
    for (char c : suffix) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        // Each digit moves the earlier ones up by four bits: "2F8" gives 0x2, 0x2F and then 0x2F8.
        value = static_cast<uint16_t>((value << 4) | digit);
    }
    base = value;
    return true;
}

namespace {

// The IRQ a board may be jumpered to on the master controller's lines: 2 to 7.
bool parseIrq(const std::string& text, uint8_t& irq) {
    // The text must be a single character, so "07" is refused as well as "10".
    if (text.size() != 1 || text[0] < '2' || text[0] > '7') {
        return false;
    }
    irq = static_cast<uint8_t>(text[0] - '0');
    return true;
}

bool endsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    // The size is compared first, as the subtraction would wrap round for a text shorter than the
    // suffix.
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// The FWX_PORT_ variables, in name order, so that which of two spellings wins never depends
// on the order of the environment.
Variables portVariables(const Variables& variables) {
    Variables found;
    for (const Variable& variable : variables) {
        if (variable.name.rfind(kPortPrefix, 0) == 0) {
            found.push_back(variable);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Variable& a, const Variable& b) { return a.name < b.name; });
    return found;
}

const Variable* find(const Variables& variables, const std::string& name) {
    for (const Variable& variable : variables) {
        if (variable.name == name) {
            return &variable;
        }
    }
    return nullptr;
}

// Parses the simulated modem's options of `port`, when its value names the simulator.
bool checkSim(PortAssignment& port, std::string& error) {
    std::string options;
    // An unset port, or a value that names something else, passes with its simulator fields
    // untouched.
    if (!port.explicitlySet || !namesSimulator(port.value, options)) {
        return true;
    }
    auto settings = std::make_shared<modem::Settings>();
    if (const Status parsed = modem::parseOptions(options, *settings); !parsed) {
        error =
            port.source + ": " + parsed.failure().message + " (fwx-modem --help lists the options)";
        return false;
    }
    port.simulated = true;
    // Read before the next line moves `settings` away and leaves it null.
    port.simFast = settings->fast;
    port.sim = std::move(settings);
    return true;
}

}  // namespace

PortPlan portPlanFrom(const Variables& variables) {
    PortPlan plan;
    if (const Variable* trace = find(variables, "FWX_TRACE")) {
        plan.trace = trace->value;
    }
    if (const Variable* allow = find(variables, "FWX_ALLOW_TEST_IMAGE")) {
        plan.allowTestImage = allow->value == "1";
    }
    for (uint8_t n = 1; n <= pc::kComPortCount; ++n) {
        PortAssignment port;
        port.base = pc::kComPorts[n - 1].base;
        port.irq = pc::kComPorts[n - 1].irq;
        port.variable = comVariable(n);
        port.source = port.variable;
        // A COM port without a variable stays in the plan with explicitlySet false, so later steps
        // find an entry for each COM base.
        if (const Variable* set = find(variables, port.variable)) {
            port.value = set->value;
            port.source = set->source.empty() ? set->name : set->source;
            port.explicitlySet = true;
        }
        plan.ports.push_back(port);
    }
    std::vector<PortAssignment> custom;
    struct Jumper {
        uint16_t base;
        uint8_t irq;
        std::string variable;
    };
    std::vector<Jumper> jumpers;
    const size_t prefixLength = std::strlen(kPortPrefix);
    for (const Variable& variable : portVariables(variables)) {
        const std::string& name = variable.name;
        const std::string& value = variable.value;
        std::string suffix = name.substr(prefixLength);
        const bool irqSetting = endsWith(suffix, kIrqSuffix);
        if (irqSetting) {
            // Cutting the ending leaves the base alone for parseBase: "2F8_IRQ" becomes "2F8".
            suffix.resize(suffix.size() - std::strlen(kIrqSuffix));
        }
        uint16_t base = 0;
        if (!parseBase(suffix, base)) {
            if (plan.error.empty()) {
                plan.error = name + ": not a base address of 1 to 4 hex digits (FWX_PORT_<hex>" +
                             " or FWX_PORT_<hex>_IRQ)";
            }
            continue;
        }
        if (irqSetting) {
            uint8_t irq = 0;
            if (!parseIrq(value, irq)) {
                if (plan.error.empty()) {
                    plan.error = name + "=" + value + ": the IRQ must be 2 to 7";
                }
                continue;
            }
            // Bases are compared as numbers, so FWX_PORT_02F8_IRQ and FWX_PORT_2F8_IRQ meet here,
            // and the one that came first stays.
            const auto same = std::find_if(jumpers.begin(), jumpers.end(),
                                           [base](const Jumper& j) { return j.base == base; });
            if (same != jumpers.end()) {
                plan.notices.push_back(same->variable + " and " + name + " both set the IRQ of " +
                                       hexBase(base) + "; " + same->variable + " wins");
                continue;
            }
            jumpers.push_back({base, irq, name});
            continue;
        }
        PortAssignment port;
        port.base = base;
        port.variable = name;
        port.source = variable.source.empty() ? name : variable.source;
        port.value = value;
        port.explicitlySet = true;
        auto com = std::find_if(plan.ports.begin(), plan.ports.end(),
                                [base](const PortAssignment& p) { return p.base == base; });
        if (com != plan.ports.end()) {
            if (com->explicitlySet) {
                plan.notices.push_back(com->variable + " and " + name + " both name the UART at " +
                                       hexBase(base) + "; " + name + " wins");
            }
            // The new entry still has IRQ 0, so the line of the COM base is carried over before
            // the entry is overwritten in its place.
            port.irq = com->irq;
            *com = port;
            continue;
        }
        const auto same = std::find_if(custom.begin(), custom.end(),
                                       [base](const PortAssignment& p) { return p.base == base; });
        if (same != custom.end()) {
            plan.notices.push_back(same->variable + " and " + name + " both name the UART at " +
                                   hexBase(base) + "; " + same->variable + " wins");
            continue;
        }
        // A custom base has no IRQ of its own on the PC: the board is jumpered to one.
        // COM1 and COM3's line is the usual choice.
        port.irq = 4;
        custom.push_back(port);
    }
    // Name order is not address order: "1000" sorts before "2A0" as text, while 0x2A0 is the lower
    // address.
    std::sort(custom.begin(), custom.end(),
              [](const PortAssignment& a, const PortAssignment& b) { return a.base < b.base; });
    plan.ports.insert(plan.ports.end(), custom.begin(), custom.end());
    // Applied after the ports are complete, since an IRQ setting may come before or without the
    // variable that wires its base. FWX_PORT_2F8_IRQ=5 alone moves COM2 from IRQ 3 to 5; a setting
    // for a base that has no entry in the plan changes nothing.
    for (const Jumper& jumper : jumpers) {
        for (PortAssignment& port : plan.ports) {
            if (port.base == jumper.base) {
                port.irq = jumper.irq;
            }
        }
    }
    // Just the surviving entries are checked, so a mistake in the options of a setting that was
    // overridden is not an error. An error found earlier keeps its place.
    for (PortAssignment& port : plan.ports) {
        std::string error;
        if (!checkSim(port, error) && plan.error.empty()) {
            plan.error = error;
        }
    }
    return plan;
}

// A value that is set, not empty and not marked as simulated counts as a device and settles on
// real time at once, whatever a simulated modem asks. Unset and empty ports have no say, and with
// nothing wired the result is real time. The ports must have been through portPlanFrom, which
// marks the simulated ones.
pc::ClockMode clockModeFor(const std::vector<PortAssignment>& ports) {
    bool fast = false;
    for (const PortAssignment& port : ports) {
        if (port.simulated) {
            fast = fast || port.simFast;
        } else if (port.explicitlySet && !port.value.empty()) {
            return pc::ClockMode::Real;
        }
    }
    return fast ? pc::ClockMode::Virtual : pc::ClockMode::Real;
}

}  // namespace host
