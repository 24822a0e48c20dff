// tvk.cfg contents through the configuration script, played with the link open to the
// simulated modem running its modem code. The first input byte chooses how the modem answers;
// the rest is the file. Whatever the file holds, the script ends, keeps the run's status,
// closes the file, and sends exactly what the file's lines say: each line's characters (in
// text mode, up to a NUL) and one CR, a line longer than one read going out whole.
#include <string>
#include <vector>

#include "download/download.h"
#include "fuzz_support.h"
#include "machines/pc/board.h"
#include "machines/pc/text_files.h"
#include "modem/line_modem.h"
#include "platform/platform.h"
#include "runcontrol/rundriver.h"
#include "runrecords/records.h"
#include "seriallink/link.h"

namespace {

constexpr size_t kReadLength = 79;
constexpr int32_t kOperatorRate = 57'600;
constexpr char kCtrlZ = 0x1A;
// The longest one line can hold the script: its answer limit of 2185 ticks, and then some.
constexpr pc::Picos kLongestLine = 130LL * pc::kPicosPerSecond;

const modem::ScriptMode kModes[] = {modem::ScriptMode::Normal, modem::ScriptMode::Slow,
                                    modem::ScriptMode::Silent, modem::ScriptMode::Endless};

int playScript(int, char**) {
    programReset();
    RunStatus = ST_SUCCESS;
    linkOpen();
    honourPeerFlowControl.store(1);
    runConfigScript();
    linkClose();
    dosSetBreakFlag(true);
    return RunStatus == ST_SUCCESS ? 0 : 1;
}

// What the PC must send for `file`: text mode drops CR and ends at Ctrl-Z; each read takes up
// to 79 characters through a newline, of which the characters before any NUL count.
std::string expectedBytes(const std::string& file, size_t& lines) {
    std::string text;
    for (const char c : file) {
        if (c == kCtrlZ) {
            break;
        }
        if (c != '\r') {
            text.push_back(c);
        }
    }
    std::string sent;
    bool lineOpen = false;
    lines = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t length = 0;
        while (length < kReadLength && at + length < text.size()) {
            ++length;
            if (text[at + length - 1] == '\n') {
                break;
            }
        }
        std::string read = text.substr(at, length);
        at += length;
        read = read.substr(0, read.find('\0'));
        const bool endsInNewline = !read.empty() && read.back() == '\n';
        const bool continues = !endsInNewline && read.size() == kReadLength;
        sent += endsInNewline ? read.substr(0, read.size() - 1) : read;
        lineOpen = continues;
        if (!continues) {
            sent.push_back('\r');
            ++lines;
        }
    }
    if (lineOpen) {
        sent.push_back('\r');
        ++lines;
    }
    return sent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputBytes input(data, size);
    modem::Settings settings;
    settings.script = kModes[input.next() % std::size(kModes)];
    settings.talkForMs = 3000;
    const std::string file(reinterpret_cast<const char*>(data) + (size - input.remaining()),
                           input.remaining());

    PcRig rig;
    pc::Board board(rig.machine());
    pc::SerialPort& port = board.com(2);
    port.line->keepWireLog(true);
    modem::LineModem modem(rig.machine(), *port.line, settings, modem::embeddedLoader(),
                           modem::embeddedModemCode());
    modem.core().startInCommandMode(kOperatorRate);
    pc::Board::wire(port, &modem);
    rig.writeFile("tvk.cfg", file);
    const fuzz::MachineSnapshot before = fuzz::snapshot(rig);

    const int code = rig.run(playScript);
    const std::string detail = fuzz::printable(file);
    fuzz::require(code == 0, "the script changed the run's status", detail);
    fuzz::require(rig.machine().textFiles().openCount() == 0, "the script left its file open",
                  detail);

    size_t lines = 0;
    const std::string expected = expectedBytes(file, lines);
    fuzz::require(rig.now() < static_cast<pc::Picos>(lines + 1) * kLongestLine,
                  "a script that did not end in time", detail);
    std::string sent;
    for (const pc::WireRecord& r : port.line->wireLog()) {
        if (r.direction == pc::WireRecord::Direction::FromPc) {
            sent.push_back(static_cast<char>(r.character.data));
        }
    }
    // An endless talker ends the script at its answer limit, and a modem that echoes an XOFF
    // of the script holds the rest of it until the budget runs out: then only a beginning of
    // the script goes out.
    const bool echoesFlowControl = settings.script != modem::ScriptMode::Silent &&
                                   expected.find_first_of("\x11\x13") != std::string::npos;
    const bool whole = settings.script != modem::ScriptMode::Endless && !echoesFlowControl;
    fuzz::require(
        whole ? sent == expected : expected.rfind(sent, 0) == 0,
        "the script sent other than its lines",
        detail + " sent " + fuzz::printable(sent) + " expected " + fuzz::printable(expected));
    fuzz::requireMachinePutBack(rig, before, detail);
    return 0;
}
