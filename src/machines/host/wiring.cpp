#include "machines/host/wiring.h"

#include <string>

#include "machines/host/line_trace.h"
#include "machines/host/port_settings.h"
#include "machines/host/tty_port.h"
#include "machines/pc/board.h"
#include "modem/line_modem.h"
#include "modem/settings.h"

namespace host {

namespace {

// The serial boards and the host ttys wired to them. Members go in the order they must be
// torn down in reverse: the ports before the boards whose UARTs they back, the trace last.
class HostPorts : public Attachment {
  public:
    HostPorts(pc::Machine& machine, const std::string& tracePath, HostSystem& system,
              Diagnostics& diagnostics)
        : machine_(machine), system_(system), diagnostics_(diagnostics), board_(machine) {
        if (!tracePath.empty()) {
            trace_ = std::make_unique<LineTrace>(tracePath, system, diagnostics);
        }
    }

    pc::Board& board() { return board_; }

    // Wires a host tty to the UART at `port`: the tty attachment is the UART's backend and
    // the far end of its line.
    TtyPort& wireTty(pc::SerialPort& port, const std::string& path) {
        // The attachment traces what crosses the tty itself.
        auto tty = std::make_unique<TtyPort>(machine_, *port.uart, *port.line, path, trace_.get(),
                                             system_, diagnostics_);
        pc::Board::wire(port, &tty->lineEnd());
        ttys_.push_back(std::move(tty));
        return *ttys_.back();
    }

    // Wires the built-in simulated modem to the line of the UART at `port`.
    void wireSim(pc::SerialPort& port, const modem::Settings& settings) {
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
    HostSystem& system_;
    Diagnostics& diagnostics_;
    std::unique_ptr<LineTrace> trace_;
    pc::Board board_;
    std::vector<std::unique_ptr<TtyPort>> ttys_;
    std::vector<std::unique_ptr<modem::LineModem>> sims_;
};

}  // namespace

pc::SerialLine* Wiring::lineAt(uint16_t base) const {
    for (const auto& [at, line] : lines) {
        if (at == base) {
            return line;
        }
    }
    return nullptr;
}

const LineBridge* Wiring::deviceAt(uint16_t base) const {
    for (const auto& [at, device] : devices) {
        if (at == base) {
            return device;
        }
    }
    return nullptr;
}

std::unique_ptr<Wiring> wirePorts(pc::Machine& machine, const PortPlan& plan, HostSystem& system,
                                  Diagnostics& diagnostics) {
    auto wiring = std::make_unique<Wiring>();
    auto host = std::make_unique<HostPorts>(machine, plan.trace, system, diagnostics);
    for (const PortAssignment& assignment : plan.ports) {
        const std::string& path = assignment.device;
        if (!assignment.simulated && path.empty()) {
            continue;
        }
        // The board at a COM address answers on that port's line unless FWX_PORT_<hex>_IRQ
        // jumpers it to another, however it was wired.
        pc::SerialPort& port = host->board().at(assignment.base, assignment.irq);
        wiring->lines.emplace_back(assignment.base, port.line.get());
        if (assignment.simulated) {
            host->wireSim(port, *assignment.sim);
            diagnostics.say((assignment.source.empty() ? assignment.variable : assignment.source) +
                            " is the simulated modem at " + hexBase(assignment.base) + ", " +
                            (assignment.simFast ? "virtual" : "real") + " time");
        } else {
            wiring->devices.emplace_back(assignment.base, &host->wireTty(port, path).lineEnd());
        }
    }
    wiring->attachments.push_back(std::move(host));
    return wiring;
}

}  // namespace host
