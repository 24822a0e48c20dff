// Bytes from the modem: a whole run on the PC model in virtual time against the simulated
// modem, with what the modem sends rewritten by the input (answers replaced or dropped, noise,
// XON and XOFF, silences, bytes at times of the input's choosing). Whatever it sends, the run
// ends in bounded virtual time with a status a download can end with, puts the machine back,
// and exits 0 only when the modem's flash holds both payloads exactly.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "machines/pc/board.h"
#include "mutating_modem.h"
#include "runcontrol/rundriver.h"

namespace {

const char* const kRates[] = {"/b=9600", "/b=19200", "/b=38400", "/b=57600", "/b=115200"};
constexpr uint8_t kQuietBit = 0x08;

// Every wait of a run has a bound (handshakes, erase reports, stalls, verdicts, the script);
// a run far longer than their sum has hung.
constexpr pc::Picos kLongestRun = 15LL * 60 * pc::kPicosPerSecond;
constexpr pc::Picos kSettle = 20 * pc::kPicosPerMilli;

bool judgedGood(const std::vector<bool>& judgements) {
    return !judgements.empty() && judgements.back();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputBytes input(data, size);
    const uint8_t mode = input.next();
    const std::vector<std::string> args = {kRates[mode % std::size(kRates)],
                                           (mode & kQuietBit) != 0 ? "/q" : "/p"};

    PcRig rig;
    pc::Board board(rig.machine());
    pc::SerialPort& port = board.com(2);
    port.line->keepWireLog(false);
    fuzz::MutatingModem modem(rig.machine(), *port.line, modem::Settings{}, input);
    pc::Board::wire(port, &modem);
    rig.writeFile("tvk.cfg", "ATZ\nAT&F\n");
    const fuzz::MachineSnapshot before = fuzz::snapshot(rig);

    const int code = rig.run(fwxMain, args);
    const pc::Picos ended = rig.now();
    rig.machine().advanceTo(rig.now() + kSettle);

    const std::string detail = "exit " + std::to_string(code) + " " + args[0] + " " + args[1];
    fuzz::require(ended < kLongestRun, "a run that did not end in time", detail);
    fuzz::require(!fuzz::isNotADownloadOutcome(code), "an exit code no download ends with", detail);
    if (code == 0) {
        fuzz::require(judgedGood(modem.core().seen().flashMatched[0]) &&
                          judgedGood(modem.core().seen().flashMatched[1]),
                      "a success over a flash that does not hold both payloads", detail);
    }
    fuzz::requireMachinePutBack(rig, before, detail);
    return 0;
}
