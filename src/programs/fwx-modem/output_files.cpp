#include "output_files.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "machines/pc/time.h"
#include "protocol/protocol.h"

namespace modem {
std::string openOutputFile(const std::string& option, const std::string& path,
                           std::optional<fwx::OutputFile>& file) {
    if (path.empty()) {
        return option + ": the value is empty";
    }
    fwx::Result<fwx::OutputFile> opened = fwx::OutputFile::open(path);
    if (!opened) {
        return option + "=" + opened.failure().message;
    }
    file.emplace(opened.take());
    return {};
}

namespace {

// From the first (`fromLast` false) or the last of `from` to the first of `to` after it, in
// seconds; -1 when either is missing.
double pauseSeconds(const std::vector<int64_t>& from, const std::vector<int64_t>& to,
                    bool fromLast) {
    if (from.empty()) {
        return -1;
    }
    const int64_t start = fromLast ? from.back() : from.front();
    for (const int64_t at : to) {
        if (at > start) {
            return static_cast<double>(at - start) / pc::kPicosPerSecond;
        }
    }
    return -1;
}

}  // namespace

std::string writeReport(fwx::OutputFile& file, const LineModem& modemSide,
                        const host::LineBridge& hostSide) {
    std::ostringstream out;
    const Observations& seen = modemSide.core().seen();
    // A modem serves one run after another: each handshake that ended in the loader's go
    // command or in a refusal began a download, and every figure after this line adds up all
    // of them.
    size_t begun = 0;
    for (const std::vector<uint8_t>& go : seen.goCommands) {
        // The loader's phase code and command pair, or the refusal byte alone.
        const bool loader = go.size() == 3 && go[0] == 2 && go[1] == LoaderCommandPair[0] &&
                            go[2] == LoaderCommandPair[1];
        begun += loader || go.size() == 1 ? 1u : 0u;
    }
    out << "downloads begun: " << begun << " (the figures below add up all of them)\n";
    for (int stage = 0; stage < 2; ++stage) {
        const StreamMeasure& measure = modemSide.stream(stage);
        out << "stage " << stage + 1 << " stream bytes: " << seen.streamBytes[stage] << "\n";
        out << "stage " << stage + 1 << " stream seconds: "
            << static_cast<double>(measure.last - measure.first) / pc::kPicosPerSecond << "\n";
        out << "stage " << stage + 1 << " line busy: " << measure.busy() * 100.0 << "\n";
        bool matched = !seen.flashMatched[stage].empty();
        for (bool each : seen.flashMatched[stage]) {
            matched = matched && each;
        }
        out << "stage " << stage + 1 << " flash matched: " << (matched ? "yes" : "no") << "\n";
    }
    out << "bytes received: " << seen.bytesReceived << "\n";
    size_t refusals = 0;
    for (const std::vector<uint8_t>& go : seen.goCommands) {
        refusals += go.size() == 1 ? 1u : 0u;
    }
    out << "refusals received: " << refusals << "\n";
    // What still came from the tty after the modem's XOFF had been written to it.
    out << "most bytes after xoff: " << hostSide.mostReadAfterXoff() << "\n";
    // What came from the tty after the modem's last byte had been written to it (after an
    // error report that ends the run, what the program sent past it).
    out << "bytes after the last byte sent: " << hostSide.readAfterLastWrite() << "\n";
    out << "xoffs sent: " << seen.xoffsSent << "\n";
    out << "bit errors: " << seen.bitErrors << "\n";
    // The program's pauses, as the modem sees them: from the loader's verdict to the end of
    // the next wake sequence (the restart pause, and the sequence's ten characters), and from
    // the last verdict to the end of the first command line (the pause before the script, and
    // the line's characters); -1 when there was none.
    out << "restart pause seconds: " << pauseSeconds(seen.verdictsAt, seen.wakesAt, false) << "\n";
    out << "script pause seconds: " << pauseSeconds(seen.verdictsAt, seen.commandLinesAt, true)
        << "\n";
    // What each handshake ended with: a go command, or the program's refusal byte.
    out << "go commands:";
    for (size_t i = 0; i < seen.goCommands.size(); ++i) {
        out << (i == 0 ? " " : ", ");
        for (size_t b = 0; b < seen.goCommands[i].size(); ++b) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", seen.goCommands[i][b]);
            out << (b == 0 ? "" : " ") << hex;
        }
    }
    out << "\n";
    const fwx::Status written = file.write(out.str());
    return written ? std::string() : written.failure().message;
}

std::string writeFlash(fwx::OutputFile& file, const LineModem& modemSide) {
    const Flash& flash = modemSide.core().flash();
    std::string cells(Flash::kSize, '\0');
    for (uint32_t address = 0; address < Flash::kSize; ++address) {
        cells[address] = static_cast<char>(flash.at(address));
    }
    const fwx::Status written = file.write(cells);
    return written ? std::string() : written.failure().message;
}

}  // namespace modem
