#include "platform/host/environment.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace host {
namespace {

struct ComPort {
    const char* variable;
    uint16_t base;
    uint8_t irq;
};

constexpr ComPort kComPorts[] = {
    {"FWX_COM1", 0x3F8, 4},
    {"FWX_COM2", 0x2F8, 3},
    {"FWX_COM3", 0x3E8, 4},
    {"FWX_COM4", 0x2E8, 3},
};

constexpr const char* kPortPrefix = "FWX_PORT_";

// The base address named by the suffix of a FWX_PORT_ variable: 1 to 4 hex digits, either
// case. False for anything else.
bool parseBase(const std::string& suffix, uint16_t& base) {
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
        value = static_cast<uint16_t>((value << 4) | digit);
    }
    base = value;
    return true;
}

}  // namespace

std::vector<PortAssignment> portAssignmentsFromEnvironment() {
    std::vector<PortAssignment> ports;
    for (const ComPort& com : kComPorts) {
        PortAssignment port;
        port.base = com.base;
        port.irq = com.irq;
        port.variable = com.variable;
        if (const char* value = std::getenv(com.variable)) {
            port.value = value;
            port.explicitlySet = true;
        }
        ports.push_back(port);
    }
    std::vector<PortAssignment> custom;
    const size_t prefixLength = std::strlen(kPortPrefix);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals == std::string::npos || text.compare(0, prefixLength, kPortPrefix) != 0) {
            continue;
        }
        uint16_t base = 0;
        if (!parseBase(text.substr(prefixLength, equals - prefixLength), base)) {
            continue;
        }
        PortAssignment port;
        port.base = base;
        port.variable = text.substr(0, equals);
        port.value = text.substr(equals + 1);
        port.explicitlySet = true;
        auto com = std::find_if(ports.begin(), ports.end(),
                                [base](const PortAssignment& p) { return p.base == base; });
        if (com != ports.end()) {
            port.irq = com->irq;
            *com = port;
        } else {
            // A custom base has no IRQ of its own on the PC: the board is jumpered to one.
            // COM1 and COM3's line is the usual choice.
            port.irq = 4;
            custom.push_back(port);
        }
    }
    std::sort(custom.begin(), custom.end(),
              [](const PortAssignment& a, const PortAssignment& b) { return a.base < b.base; });
    ports.insert(ports.end(), custom.begin(), custom.end());
    return ports;
}

pc::ClockMode clockModeFromEnvironment() {
    return pc::ClockMode::Real;
}

std::unique_ptr<Wiring> wireFromEnvironment(pc::Machine& machine) {
    (void)machine;
    auto wiring = std::make_unique<Wiring>();
    // No attachment is built yet: every UART the environment names stays missing.
    return wiring;
}

}  // namespace host
