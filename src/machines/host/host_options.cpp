/*
 * Holds the help text of the host options and splits a command line into those options and the
 * arguments left for the downloader. parseHostOptions makes one pass from left to right and acts
 * on nothing: it records flags, a summary path and port settings for the caller. It stops at the
 * first bad option, with `options` filled up to there, so the status has to be checked before they
 * are used. The texts and the parser name the same options and have to be changed together.
 */
#include "machines/host/host_options.h"

namespace host {

// hostUsage sets these lines into its own text; `naming` fills the two places that differ from
// host to host.
std::string hostOptionLines(const HostNaming& naming) {
    return std::string(
               "Host options, taken before the downloader starts:\n"
               "  --port DEVICE       wire DEVICE (") +
           naming.deviceWord +
           ", or sim[:options] for the simulated\n"
           "                      modem) to the port the switches choose: COM2, or the one\n"
           "                      of /c=n or /a=hex\n"
           "  --port COMn=DEVICE  the same for COM1 to COM4, whichever the switches choose;\n"
           "                      overrides FWX_COMn and the station files\n"
           "  --port HEX=DEVICE   the same for the UART at base address HEX (FWX_PORT_<hex>)\n"
           "  --list-ports        list this machine's serial devices and the ports wired to\n"
           "                      them, then exit\n"
           "  --version           print the version and the modem code's CRC, then exit\n"
           "  --help              print this text, then exit\n"
           "  --                  pass every later argument to the downloader\n"
           "\n"
           "Station files: " +
           naming.stationFiles + ".\n";
}

std::string hostUsage(const HostNaming& naming) {
    return std::string(
               "Usage: fwx [HOST OPTIONS] [/c=n] [/i=n] [/a=hex] [/b=rate] [/q] [/p] [/?]\n"
               "\n"
               "Downloads new operating code into a modem on a serial port. The switches that\n"
               "begin with a slash are the downloader's own; fwx /? lists them.\n"
               "\n") +
           hostOptionLines(naming) +
           "Reports of the run, beside the downloader's own output:\n"
           "  --progress          a plain line on standard error at each tenth of a stream\n"
           "  --summary FILE      the run's summary as one JSON object in FILE at its end\n"
           "\n" +
           "Exit status: 0 after a successful download, the downloader's status otherwise,\n"
           "and 64 for a bad host option or station file. See fwx(1).\n";
}

namespace {

bool startsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match at the start alone, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

Status parseHostOptions(int argc, char** argv, HostOptions& options, const char* program) {
    options = HostOptions{};
    // The first program argument is the program's name, even when argc is 0.
    options.programArgs.emplace_back(argc > 0 ? argv[0] : "fwx");
    bool hostOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Whatever does not begin with two dashes, such as /c=2, is passed on in its order, and so
        // is everything after a bare "--". The first "--" is dropped; a second one is passed on.
        if (hostOptionsEnded || !startsWith(arg, "--")) {
            options.programArgs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            hostOptionsEnded = true;
        } else if (arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--list-ports") {
            options.listPorts = true;
        } else if (arg == "--progress") {
            options.progress = true;
        } else if (arg == "--summary" || startsWith(arg, "--summary=")) {
            if (arg == "--summary") {
                if (i + 1 >= argc) {
                    return badSetting("--summary needs a file");
                }
                // The next word is taken as the file whatever it looks like, even "--help", and
                // the increment keeps the loop from reading it again.
                options.summaryPath = argv[++i];
            } else {
                // "--summary=" is 10 characters long, so "--summary=run.json" leaves "run.json".
                options.summaryPath = arg.substr(10);
            }
            options.summary = true;
        } else if (arg == "--port" || startsWith(arg, "--port=")) {
            std::string value;
            if (arg == "--port") {
                if (i + 1 >= argc) {
                    return badSetting("--port needs DEVICE, COMn=DEVICE or HEX=DEVICE");
                }
                value = argv[++i];
            } else {
                value = arg.substr(7);
            }
            // A value without "=" (or the simulated modem, whose options hold some) names
            // only a device: the one for the port the switches choose.
            if (value.find('=') == std::string::npos || namesSimulator(value)) {
                // An empty value, as in "--port=", has no "=" in it and so ends up in this branch.
                if (value.empty()) {
                    return badSetting("--port needs DEVICE, COMn=DEVICE or HEX=DEVICE");
                }
                PortSetting setting;
                setting.value = value;
                setting.source = "--port";
                // The switches have not been read yet, so the setting is marked for the port they
                // choose instead of being given a base.
                setting.chosenPort = true;
                options.ports.push_back(setting);
                continue;
            }
            // What is left holds an "=", as in COM2=/dev/ttyUSB0, and names its own port.
            Result<PortSetting> setting = parsePortSetting(value);
            if (!setting) {
                return badSetting("--port " + value + ": " + setting.failure().message);
            }
            setting->source = "--port";
            // Settings are added in the order given, and a repeated port is not looked for here.
            options.ports.push_back(setting.take());
        } else {
            // Without an "=" the position is npos and `name` is the whole argument. The split lets
            // "--help=x" be told that it takes no value, while "--foo=1" is reported as unknown
            // option --foo.
            const size_t equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            if (equals != std::string::npos && (name == "--help" || name == "--version" ||
                                                name == "--list-ports" || name == "--progress")) {
                return badSetting(name + " takes no value");
            }
            return badSetting("unknown option " + name + " (" + program +
                              " --help lists the host options)");
        }
    }
    return {};
}

}  // namespace host
