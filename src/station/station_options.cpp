#include "station/station_options.h"

#include "common/shown_text.h"
#include "station/exit_codes.h"

namespace station {
namespace {

Failure bad(std::string message) {
    return Failure{std::move(message), kExitBadSetting, 0};
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The options that take a value, and where it goes.
struct ValueOption {
    const char* name;
    std::string StationOptions::*field;
    const char* what;
};
constexpr ValueOption kValueOptions[] = {
    {"--log", &StationOptions::logPath, "a file"},
    {"--csv", &StationOptions::csvPath, "a file"},
    {"--keep-output", &StationOptions::keepOutput, "a folder"},
    {"--slots", &StationOptions::slotsFile, "a station file"},
    {"--fwx", &StationOptions::fwxProgram, "a program"},
};

}  // namespace

std::string stationUsage(const std::string& deviceExample, const std::string& stationFiles) {
    return "Usage: fwx-station [OPTIONS] [SLOT...] [-- SWITCH...]\n"
           "\n"
           "Flashes many modems at once, one fwx for each unit, and shows and records them.\n"
           "A slot is a serial device, or NAME=DEVICE: " +
           deviceExample +
           ".\n"
           "Without slots, the station file's \"slot NAME = DEVICE\" lines are read:\n"
           "  " +
           stationFiles +
           ".\n"
           "The downloader's switches after -- apply to every unit; /q is implied.\n"
           "\n"
           "Options:\n"
           "  --watch             flash each unit as it is plugged in, until stopped; a\n"
           "                      unit that failed is flashed again once unplugged\n"
           "  --retries N         run a unit again up to N times after a line error\n"
           "  --log FILE          append one JSON line per unit to FILE\n"
           "  --csv FILE          append one CSV row per unit to FILE\n"
           "  --keep-output DIR   keep each unit's fwx output in a file in DIR\n"
           "  --slots FILE        read the slots from the station file FILE\n"
           "  --fwx PROGRAM       the fwx to run (default: the one beside fwx-station)\n"
           "  --plain             plain lines, even on a terminal\n"
           "  --version           print the version, then exit\n"
           "  --help              print this text, then exit\n"
           "\n"
           "Ctrl-C starts no new unit and lets the running ones finish; a second one says\n"
           "what a third would cut.\n"
           "\n"
           "Exit status: 0 when every unit was flashed, 1 when some failed, 2 when stopped\n"
           "before every slot was flashed, 64 for a setting that cannot be used.\n"
           "See fwx-station(1).\n";
}

Status parseStationOptions(const std::vector<std::string>& arguments, StationOptions& options) {
    options = StationOptions{};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--") {
            options.switches.assign(arguments.begin() + static_cast<long>(i) + 1, arguments.end());
            return {};
        }
        if (!startsWith(word, "--")) {
            Result<Slot> slot = slotFromArgument(word);
            if (!slot) {
                return slot.failure();
            }
            options.slots.push_back(slot.take());
            continue;
        }
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const bool hasValue = equals != std::string::npos;
        // The value of an option that takes one: after '=', or the next word.
        auto value = [&](const char* what) -> Result<std::string> {
            if (hasValue) {
                return word.substr(equals + 1);
            }
            if (i + 1 >= arguments.size()) {
                return bad(name + " needs " + what);
            }
            return arguments[++i];
        };
        bool* flag = name == "--help"      ? &options.help
                     : name == "--version" ? &options.version
                     : name == "--watch"   ? &options.watch
                     : name == "--plain"   ? &options.plain
                                           : nullptr;
        if (flag != nullptr) {
            if (hasValue) {
                return bad(name + " takes no value");
            }
            *flag = true;
            continue;
        }
        if (name == "--retries") {
            Result<std::string> count = value("a number");
            if (!count) {
                return count.failure();
            }
            const std::string& text = *count;
            if (text.size() != 1 || text[0] < '0' || text[0] > '0' + kMaxRetries) {
                return bad("--retries " + fwx::shown(text) + ": a number from 0 to " +
                           std::to_string(kMaxRetries));
            }
            options.retries = text[0] - '0';
            continue;
        }
        const ValueOption* option = nullptr;
        for (const ValueOption& candidate : kValueOptions) {
            option = name == candidate.name ? &candidate : option;
        }
        if (option == nullptr) {
            return bad("unknown option " + fwx::shown(name) +
                       " (fwx-station --help lists the options)");
        }
        Result<std::string> given = value(option->what);
        if (!given) {
            return given.failure();
        }
        if (given->empty()) {
            return bad(name + " needs " + option->what);
        }
        options.*(option->field) = given.take();
    }
    return {};
}

}  // namespace station
