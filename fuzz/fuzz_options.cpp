// The argument list through the option parser and the run driver up to the confirmation,
// which the operator answers N. The input is the arguments, separated by NUL bytes. Nothing
// is wired to any UART, so a run that skips the question ends in a failed handshake.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "runcontrol/rundriver.h"
#include "runrecords/records.h"

namespace {

constexpr size_t kMostArguments = 12;

std::vector<std::string> argumentsOf(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            if (args.size() == kMostArguments) {
                break;
            }
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    return args;
}

bool isLegalIrq(uint8_t irq) {
    return irq == 2 || irq == 3 || irq == 4 || irq == 5 || irq == 7;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> args = argumentsOf(data, size);
    std::string detail;
    for (const std::string& arg : args) {
        detail += "[" + fuzz::printable(arg) + "] ";
    }

    PcRig rig;
    rig.console().pressOnDemand("N");
    const fuzz::MachineSnapshot before = fuzz::snapshot(rig);
    const int code = rig.run(fwxMain, args);

    // The operator's N, help, a bad switch, or a download that found no modem.
    const bool expected = code == 1 || code == 3 || (code >= 4 && code <= 12) || code == 15;
    fuzz::require(expected, "an exit code no option list can give",
                  std::to_string(code) + " for " + detail);
    fuzz::require(!rig.stdoutBytes().empty(), "a run that printed nothing", detail);
    fuzz::require(isLegalIrq(LinkSettings.irq), "an IRQ the options cannot select", detail);
    fuzz::require(LinkSettings.comPort >= 1 && LinkSettings.comPort <= 5,
                  "a COM port the options cannot select", detail);
    // A handshake that failed leaves the line at 9,600 bit/s, whatever the switches chose.
    fuzz::require(code == 15 || (LinkSettings.divisor != 0 &&
                                 LinkSettings.divisor * LinkSettings.bitRateHundreds == 1152),
                  "a divisor that does not give the bit rate", detail);
    fuzz::requireMachinePutBack(rig, before, detail);
    return 0;
}
