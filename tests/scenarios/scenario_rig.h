// Whole runs of the program on the PC model in virtual time, with the simulated modem wired
// to COM2's line: the run's standard output, exit code and machine state, and what the modem
// received.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machines/pc/board.h"
#include "modem/line_modem.h"
#include "support/pc_rig.h"

namespace scenario {

class ScenarioRig {
  public:
    // `modemOptions` as after "sim:"; the modem is wired to `com` (nothing is wired when 0).
    explicit ScenarioRig(const std::string& modemOptions = "", uint8_t com = 2);
    ScenarioRig(const ScenarioRig&) = delete;
    ScenarioRig& operator=(const ScenarioRig&) = delete;

    // Runs fwxMain with `args`; returns the exit code. Afterwards the machine runs on a
    // little, so that characters still on the line arrive.
    int run(const std::vector<std::string>& args);
    // When the program ended.
    pc::Picos endedAt() const { return endedAt_; }

    PcRig& pc() { return rig_; }
    const modem::ModemCore& modem() const { return modem_->core(); }
    const modem::Observations& seen() const { return modem_->core().seen(); }
    pc::SerialLine& line() { return *port_->line; }
    pc::Uart8250& uart() { return *port_->uart; }
    // The bytes the PC put on the line, with their rates.
    std::vector<pc::WireRecord> fromPc() const;

    // What the vectors and mask held before the run.
    InterruptHandler vectorBefore(uint8_t number) const { return vectorsBefore_[number]; }
    uint8_t imrBefore() const { return imrBefore_; }

  private:
    PcRig rig_;
    pc::Board board_;
    pc::SerialPort* port_ = nullptr;
    std::unique_ptr<modem::LineModem> modem_;
    InterruptHandler vectorsBefore_[256] = {};
    uint8_t imrBefore_ = 0;
    pc::Picos endedAt_ = 0;
};

// Checks the state a run must leave the machine in once the link has been open: the vectors
// it hooked (timer tick, keyboard, 8 + irq) as found, the line masked again, the break flag on.
// In machine_restored.cpp, which needs GoogleTest.
void expectMachineRestored(ScenarioRig& rig, uint8_t irq);

// The payload's bytes as one stream, for comparing with what the modem received.
std::vector<uint8_t> loaderBytes();
std::vector<uint8_t> modemCodeBytes();

}  // namespace scenario
