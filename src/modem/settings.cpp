#include "modem/settings.h"

#include <cctype>
#include <cstdlib>
#include <functional>

namespace modem {

const char* const kOptionHelp =
    "Simulated modem options, comma-separated, each NAME or NAME=VALUE (numbers\n"
    "decimal or 0x hex, times in milliseconds):\n"
    "\n"
    "  fast              virtual time instead of the wall clock (built-in only)\n"
    "  silence           receive everything, never send a byte\n"
    "\n"
    "Per stage (both stages, unless narrowed by stage=1, stage=2; stage=all widens\n"
    "again):\n"
    "  ack=V             acknowledge the wake sequence with byte V (default the\n"
    "                    first ack)\n"
    "  noack             never acknowledge the wake sequence\n"
    "  flood=N           send N junk bytes ahead of the ack (default N 4000)\n"
    "  echo=V            echo byte V in place of the sync byte\n"
    "  noecho            never echo the sync byte\n"
    "  echodelay=MS      sync byte to its echo (default 150; the program discards\n"
    "                    1-2 ticks)\n"
    "  country=V platform=V reserved=V spare=V\n"
    "                    identity bytes (default 0xE2, 13, 0, 0)\n"
    "  idbytes=N         send only the first N identity bytes\n"
    "  erase1=V erase2=V the two erase reports (default 21, 22)\n"
    "  noerase           send no erase report at all\n"
    "  inband=V@N        send byte V once N bytes of the image have arrived\n"
    "  inbanddelay=MS    ...and that long after the Nth byte (with xoffhold:\n"
    "                    during a stall)\n"
    "  xoffhold[=N]      send XOFF once N image bytes have arrived (default\n"
    "                    1000), never XON\n"
    "  verdict=V|none    send V as the verdict, or nothing (default: judge the\n"
    "                    flash)\n"
    "\n"
    "Whole modem:\n"
    "  biterrors=P       flip each data bit on the line with probability P, both\n"
    "                    directions\n"
    "  seed=N            seed of the bit error generator\n"
    "  flashrate=B       flash write rate in bytes per second (default 20000)\n"
    "  rxbuffer=N highwater=N lowwater=N\n"
    "                    receive buffer and its XOFF/XON marks\n"
    "  norestart         stay silent after the loader's verdict\n"
    "  script=slow|silent|endless\n"
    "                    how command lines are answered after the download\n"
    "  answerdelay=MS    hold each command line's echo and answer this long\n"
    "  talkfor=MS talkgap=MS\n"
    "                    how long and how densely the endless talker talks (the\n"
    "                    gap at least 1; it never talks faster than its line)\n"
    "  ackdelay= iddelay= erasedelay= erasetime= gap= verifytime= restartdelay=\n"
    "  bootdelay= giveup=MS\n"
    "                    timings of the protocol (defaults 5, 10, 10, 1000, 2000,\n"
    "                    300, 500, 1000, 12000)\n";

namespace {

constexpr uint32_t kDefaultFlood = 4000;
constexpr uint32_t kDefaultXoffHold = 1000;
constexpr uint32_t kSlowAnswerMs = 700;

// A number as the options write it: decimal digits, or 0x and hexadecimal digits. No sign, no
// blanks, and no octal reading of a leading 0, so "010" is ten.
bool parseNumber(std::string_view text, uint64_t max, uint64_t& value) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    uint64_t parsed = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        if (parsed > (max - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
            return false;
        }
        parsed = parsed * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    value = parsed;
    return true;
}

template <typename T>
bool parseInto(std::string_view text, T& out) {
    uint64_t value = 0;
    if (!parseNumber(text, static_cast<uint64_t>(static_cast<T>(~T{0})), value)) {
        return false;
    }
    out = static_cast<T>(value);
    return true;
}

bool parseByte(std::string_view text, int16_t& out) {
    uint8_t byte = 0;
    if (!parseInto(text, byte)) {
        return false;
    }
    out = byte;
    return true;
}

}  // namespace

bool parseOptions(std::string_view text, Settings& settings, std::string& error) {
    bool stageSelected[2] = {true, true};
    // Applies a per-stage option to every selected stage; always true, so that it can end a
    // chain of checks of the value.
    const auto eachStage = [&](const std::function<void(StageProfile&)>& apply) {
        for (int i = 0; i < 2; ++i) {
            if (stageSelected[i]) {
                apply(settings.stage[i]);
            }
        }
        return true;
    };

    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view option = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (option.empty()) {
            continue;
        }
        const size_t equals = option.find('=');
        const std::string_view name = option.substr(0, equals);
        const bool hasValue = equals != std::string_view::npos;
        const std::string_view value = hasValue ? option.substr(equals + 1) : std::string_view{};

        bool ok = true;
        if (!hasValue) {
            if (name == "fast") {
                settings.fast = true;
            } else if (name == "silence") {
                settings.silence = true;
            } else if (name == "noack") {
                eachStage([](StageProfile& s) { s.ack = false; });
            } else if (name == "flood") {
                eachStage([](StageProfile& s) { s.floodBytes = kDefaultFlood; });
            } else if (name == "noecho") {
                eachStage([](StageProfile& s) { s.echo = false; });
            } else if (name == "noerase") {
                eachStage([](StageProfile& s) { s.eraseReports = false; });
            } else if (name == "xoffhold") {
                eachStage([](StageProfile& s) { s.xoffHoldAfter = kDefaultXoffHold; });
            } else if (name == "norestart") {
                settings.restart = false;
            } else {
                ok = false;
            }
        } else if (name == "stage") {
            if (value == "1" || value == "2") {
                stageSelected[0] = value == "1";
                stageSelected[1] = value == "2";
            } else if (value == "all") {
                stageSelected[0] = stageSelected[1] = true;
            } else {
                ok = false;
            }
        } else if (name == "ack") {
            uint8_t v = 0;
            ok = parseInto(value, v) && eachStage([v](StageProfile& s) { s.ackValue = v; });
        } else if (name == "flood") {
            uint32_t v = 0;
            ok = parseInto(value, v) && eachStage([v](StageProfile& s) { s.floodBytes = v; });
        } else if (name == "echo") {
            uint8_t v = 0;
            ok = parseInto(value, v) && eachStage([v](StageProfile& s) { s.echoValue = v; });
        } else if (name == "echodelay") {
            uint32_t v = 0;
            ok = parseInto(value, v) && eachStage([v](StageProfile& s) { s.echoDelayMs = v; });
        } else if (name == "country" || name == "platform" || name == "reserved" ||
                   name == "spare") {
            const size_t index = name == "country"    ? 0
                                 : name == "platform" ? 1
                                 : name == "reserved" ? 2
                                                      : 3;
            uint8_t v = 0;
            ok = parseInto(value, v) &&
                 eachStage([v, index](StageProfile& s) { s.identity[index] = v; });
        } else if (name == "idbytes") {
            uint8_t v = 0;
            ok = parseInto(value, v) && v <= 4 &&
                 eachStage([v](StageProfile& s) { s.identityBytes = v; });
        } else if (name == "erase1" || name == "erase2") {
            const size_t index = name == "erase1" ? 0 : 1;
            int16_t v = 0;
            ok = parseByte(value, v) &&
                 eachStage([v, index](StageProfile& s) { s.eraseReport[index] = v; });
        } else if (name == "inband") {
            const size_t at = value.find('@');
            int16_t v = 0;
            uint32_t after = 0;
            ok = at != std::string_view::npos && parseByte(value.substr(0, at), v) &&
                 parseInto(value.substr(at + 1), after) && after > 0 &&
                 eachStage([v, after](StageProfile& s) {
                     s.inbandValue = v;
                     s.inbandAfter = after;
                 });
        } else if (name == "inbanddelay") {
            uint32_t v = 0;
            ok = parseInto(value, v) && eachStage([v](StageProfile& s) { s.inbandDelayMs = v; });
        } else if (name == "xoffhold") {
            uint32_t v = 0;
            ok = parseInto(value, v) && v > 0 &&
                 eachStage([v](StageProfile& s) { s.xoffHoldAfter = v; });
        } else if (name == "verdict") {
            int16_t v = kNoByte;
            ok = (value == "none" || parseByte(value, v)) &&
                 eachStage([v](StageProfile& s) { s.verdict = v; });
        } else if (name == "biterrors") {
            const std::string copy(value);
            char* end = nullptr;
            const double p = std::strtod(copy.c_str(), &end);
            // A probability as a plain number: strtod would also take blanks, a sign, "inf".
            const bool plain =
                !copy.empty() &&
                (std::isdigit(static_cast<unsigned char>(copy[0])) != 0 || copy[0] == '.');
            ok = plain && end == copy.c_str() + copy.size() && p >= 0.0 && p <= 1.0;
            if (ok) {
                settings.bitErrorRate = p;
            }
        } else if (name == "seed") {
            ok = parseInto(value, settings.seed);
        } else if (name == "flashrate") {
            ok = parseInto(value, settings.flashRate) && settings.flashRate > 0;
        } else if (name == "rxbuffer") {
            ok = parseInto(value, settings.rxBuffer) && settings.rxBuffer > 0;
        } else if (name == "highwater") {
            ok = parseInto(value, settings.highWater);
        } else if (name == "lowwater") {
            ok = parseInto(value, settings.lowWater);
        } else if (name == "script") {
            if (value == "slow") {
                settings.script = ScriptMode::Slow;
                if (settings.answerDelayMs == 0) {
                    settings.answerDelayMs = kSlowAnswerMs;
                }
            } else if (value == "silent") {
                settings.script = ScriptMode::Silent;
            } else if (value == "endless") {
                settings.script = ScriptMode::Endless;
            } else if (value == "normal") {
                settings.script = ScriptMode::Normal;
            } else {
                ok = false;
            }
        } else {
            struct Timing {
                std::string_view name;
                uint32_t Settings::*field;
                uint32_t least;  // the shortest time that makes sense
            };
            static constexpr Timing kTimings[] = {
                {"ackdelay", &Settings::ackDelayMs, 0},
                {"iddelay", &Settings::identityDelayMs, 0},
                {"giveup", &Settings::handshakeGiveUpMs, 0},
                {"erasedelay", &Settings::eraseDelayMs, 0},
                {"erasetime", &Settings::eraseTimeMs, 0},
                {"gap", &Settings::gapTimeoutMs, 0},
                {"verifytime", &Settings::verifyTimeMs, 0},
                {"restartdelay", &Settings::restartDelayMs, 0},
                {"bootdelay", &Settings::bootDelayMs, 0},
                {"answerdelay", &Settings::answerDelayMs, 0},
                {"talkfor", &Settings::talkForMs, 0},
                // An endless talker with no gap would talk faster than any line carries.
                {"talkgap", &Settings::talkGapMs, 1},
            };
            ok = false;
            for (const Timing& timing : kTimings) {
                if (name == timing.name) {
                    ok = parseInto(value, settings.*timing.field) &&
                         settings.*timing.field >= timing.least;
                    break;
                }
            }
        }
        if (!ok) {
            error = "simulated modem: bad option '" + std::string(option) + "'";
            return false;
        }
    }
    if (settings.lowWater >= settings.highWater || settings.highWater > settings.rxBuffer) {
        error = "simulated modem: the marks need lowwater < highwater <= rxbuffer";
        return false;
    }
    return true;
}

}  // namespace modem
