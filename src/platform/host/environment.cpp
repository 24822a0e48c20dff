#include "platform/host/environment.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "modem/line_modem.h"
#include "platform/host/tty_port.h"
#include "platform/pc/board.h"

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
// FWX_PORT_<hex>_IRQ=<n>: the interrupt line the board at that base is jumpered to.
constexpr const char* kIrqSuffix = "_IRQ";

}  // namespace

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

namespace {

// The IRQ a board may be jumpered to on the master controller's lines: 2 to 7.
bool parseIrq(const std::string& text, uint8_t& irq) {
    if (text.size() != 1 || text[0] < '2' || text[0] > '7') {
        return false;
    }
    irq = static_cast<uint8_t>(text[0] - '0');
    return true;
}

bool endsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

}  // namespace

std::vector<PortAssignment> portAssignmentsFromEnvironment(bool reportMistakes) {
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
    std::vector<std::pair<uint16_t, uint8_t>> jumpers;
    const size_t prefixLength = std::strlen(kPortPrefix);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals == std::string::npos || text.compare(0, prefixLength, kPortPrefix) != 0) {
            continue;
        }
        const std::string name = text.substr(0, equals);
        std::string suffix = text.substr(prefixLength, equals - prefixLength);
        const bool irqSetting = endsWith(suffix, kIrqSuffix);
        if (irqSetting) {
            suffix.resize(suffix.size() - std::strlen(kIrqSuffix));
        }
        uint16_t base = 0;
        if (!parseBase(suffix, base)) {
            if (reportMistakes) {
                std::fprintf(stderr, "fwx: %s: not a hexadecimal base address; ignored\n",
                             name.c_str());
            }
            continue;
        }
        if (irqSetting) {
            uint8_t irq = 0;
            if (parseIrq(text.substr(equals + 1), irq)) {
                jumpers.emplace_back(base, irq);
            } else if (reportMistakes) {
                std::fprintf(stderr, "fwx: %s: the IRQ must be 2 to 7; ignored\n", name.c_str());
            }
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
    for (const auto& [base, irq] : jumpers) {
        for (PortAssignment& port : ports) {
            if (port.base == base) {
                port.irq = irq;
            }
        }
    }
    return ports;
}

namespace {

// A value that names the built-in simulated modem: "sim", or "sim:" and its options.
bool namesSim(const std::string& value, std::string& options) {
    if (value == "sim") {
        options.clear();
        return true;
    }
    if (value.rfind("sim:", 0) == 0) {
        options = value.substr(4);
        return true;
    }
    return false;
}

}  // namespace

pc::ClockMode clockModeFromEnvironment() {
    // Virtual time only when a simulated modem asks for it and no host tty needs the wall
    // clock; a bad option text leaves the decision to the wiring, which refuses it.
    bool fast = false;
    for (const PortAssignment& assignment : portAssignmentsFromEnvironment()) {
        std::string options;
        if (namesSim(assignment.value, options)) {
            modem::Settings settings;
            std::string error;
            fast = fast || (modem::parseOptions(options, settings, error) && settings.fast);
        } else if (assignment.explicitlySet && !assignment.value.empty()) {
            return pc::ClockMode::Real;
        }
    }
    return fast ? pc::ClockMode::Virtual : pc::ClockMode::Real;
}

namespace {

// The serial boards and the host ttys wired to them. Members go in the order they must be
// torn down in reverse: the ports before the boards whose UARTs they back, the trace last.
class HostPorts : public Attachment {
  public:
    explicit HostPorts(pc::Machine& machine) : machine_(machine), board_(machine) {
        if (const char* trace = std::getenv("FWX_TRACE"); trace != nullptr && *trace != '\0') {
            trace_ = std::make_unique<LineTrace>(trace);
        }
    }

    pc::Board& board() { return board_; }

    // Wires a host tty to the UART at `port`: the tty attachment is the UART's backend and
    // the far end of its line.
    void wireTty(pc::SerialPort& port, const std::string& path) {
        // The attachment traces what crosses the tty itself; the line keeps nothing.
        port.line->keepWireLog(false);
        auto tty = std::make_unique<TtyPort>(machine_, *port.uart, *port.line, path, trace_.get());
        pc::Board::wire(port, tty.get());
        ttys_.push_back(std::move(tty));
    }

    // Wires the built-in simulated modem to the line of the UART at `port`.
    void wireSim(pc::SerialPort& port, const modem::Settings& settings) {
        port.line->keepWireLog(false);
        if (trace_) {
            LineTrace* trace = trace_.get();
            port.line->onCharacter([trace](const pc::WireRecord& record) {
                const pc::LineCharacter& c = record.character;
                const bool fromPc = record.direction == pc::WireRecord::Direction::FromPc;
                trace->character(c.start, fromPc ? "PC->modem" : "modem->PC",
                                 pc::rateOf(c.setting.bitTime), c.data, false);
            });
        }
        auto sim = std::make_unique<modem::LineModem>(
            machine_, *port.line, settings, modem::embeddedLoader(), modem::embeddedModemCode());
        pc::Board::wire(port, sim.get());
        sims_.push_back(std::move(sim));
    }

  private:
    pc::Machine& machine_;
    std::unique_ptr<LineTrace> trace_;
    pc::Board board_;
    std::vector<std::unique_ptr<TtyPort>> ttys_;
    std::vector<std::unique_ptr<modem::LineModem>> sims_;
};

// A value that names a tty: anything that is not the built-in simulator.
bool namesTty(const std::string& value) {
    return !value.empty() && value != "sim" && value.rfind("sim:", 0) != 0;
}

}  // namespace

std::unique_ptr<Wiring> wireFromEnvironment(pc::Machine& machine) {
    auto wiring = std::make_unique<Wiring>();
    auto ports = std::make_unique<HostPorts>(machine);
    for (const PortAssignment& assignment : portAssignmentsFromEnvironment(true)) {
        std::string path = assignment.value;
        uint8_t com = 0;
        for (uint8_t n = 1; n <= 4; ++n) {
            if (assignment.variable == kComPorts[n - 1].variable) {
                com = n;
            }
        }
        if (!assignment.explicitlySet && com != 0) {
            // An unset COM port is the host's own serial port of that number.
            path = "/dev/ttyS" + std::to_string(com - 1);
        }
        std::string simOptions;
        if (assignment.explicitlySet && namesSim(assignment.value, simOptions)) {
            modem::Settings settings;
            std::string error;
            const std::string where = assignment.variable;
            if (!modem::parseOptions(simOptions, settings, error)) {
                // The UART stays missing: a run against a modem nobody asked for would hide
                // the typing error behind a plausible failure.
                std::fprintf(stderr, "fwx: %s: %s\n%s", where.c_str(), error.c_str(),
                             modem::kOptionHelp);
                continue;
            }
            pc::SerialPort& port = com != 0 ? ports->board().com(com)
                                            : ports->board().at(assignment.base, assignment.irq);
            ports->wireSim(port, settings);
            std::fprintf(stderr, "fwx: %s is the simulated modem at 0x%X, %s time\n", where.c_str(),
                         static_cast<unsigned>(assignment.base),
                         settings.fast ? "virtual" : "real");
            continue;
        }
        if (!namesTty(path)) {
            continue;
        }
        pc::SerialPort& port =
            com != 0 ? ports->board().com(com) : ports->board().at(assignment.base, assignment.irq);
        ports->wireTty(port, path);
    }
    wiring->attachments.push_back(std::move(ports));
    return wiring;
}

}  // namespace host
