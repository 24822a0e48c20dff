/*
 * Sets up a simulated PC with a modem on one serial port, runs fwxMain on it and keeps what tests
 * compare afterwards. The constructor wires the port and then records the interrupt vectors and
 * mask, so that state predates the run. run() notes the end time before letting the line drain.
 */
#include "scenario_rig.h"

#include <stdexcept>

#include "runcontrol/rundriver.h"

namespace scenario {

namespace {

// At 9600 bit/s a 10-bit character takes about 1.04 ms, so this leaves room for some 19
// characters.
constexpr pc::Picos kSettle = 20 * pc::kPicosPerMilli;

std::vector<uint8_t> bytesOf(const modem::Payload& payload) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < payload.count; ++i) {
        out.insert(out.end(), payload.blocks[i].start,
                   payload.blocks[i].start + payload.blocks[i].length);
    }
    return out;
}

}  // namespace

std::vector<uint8_t> loaderBytes() {
    return bytesOf(modem::embeddedLoader());
}
std::vector<uint8_t> modemCodeBytes() {
    return bytesOf(modem::embeddedModemCode());
}

ScenarioRig::ScenarioRig(const std::string& modemOptions, uint8_t com) : board_(rig_.machine()) {
    modem::Settings settings;
    // A mistyped option stops the test here instead of running it with other settings than it
    // names.
    if (const fwx::Status parsed = modem::parseOptions(modemOptions, settings); !parsed) {
        throw std::invalid_argument(parsed.failure().message);
    }
    // With com 0 the second port is still selected, so uart(), line() and fromPc() work, but
    // modem_ stays null and seen() must not be called.
    port_ = &board_.com(com == 0 ? 2 : com);
    port_->line->keepWireLog(true);
    if (com != 0) {
        modem_ =
            std::make_unique<modem::LineModem>(rig_.machine(), *port_->line, settings,
                                               modem::embeddedLoader(), modem::embeddedModemCode());
        pc::Board::wire(*port_, modem_.get());
    }
    for (int v = 0; v < 256; ++v) {
        vectorsBefore_[v] = rig_.vector(static_cast<uint8_t>(v));
    }
    imrBefore_ = rig_.imr();
}

int ScenarioRig::run(const std::vector<std::string>& args) {
    const int code = rig_.run(fwxMain, args);
    // Taken before the extra time below, so time limits in tests measure the program alone.
    endedAt_ = rig_.now();
    // What the UART was still shifting out when the program ended reaches the modem.
    rig_.machine().advanceTo(rig_.now() + kSettle);
    return code;
}

std::vector<pc::WireRecord> ScenarioRig::fromPc() const {
    std::vector<pc::WireRecord> out;
    for (const pc::WireRecord& r : port_->line->wireLog()) {
        if (r.direction == pc::WireRecord::Direction::FromPc) {
            out.push_back(r);
        }
    }
    return out;
}

}  // namespace scenario
