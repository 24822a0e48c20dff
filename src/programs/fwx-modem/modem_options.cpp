/*
 * Turns the command line into ModemOptions in one pass over the arguments, then opens the output
 * files and parses the simulator settings gathered on the way. The first query or bad argument met
 * ends the pass with an exit status, so later arguments are not looked at. An empty result tells
 * the caller to run the modem.
 */
#include "modem_options.h"

#include <termios.h>

#include <cstdio>
#include <tuple>

#include "machines/host/answer.h"
#include "machines/host/exit_codes.h"
#include "machines/host/posix/port_list.h"
#include "machines/host/posix/tty_device.h"
#include "machines/host/version_text.h"
#include "output_files.h"

namespace modem {

namespace {

// A bad option, argument or output file: the exit status fwx gives a bad host setting.
constexpr int kUsageError = host::kExitBadHostSetting;

// The text stops at the heading of the settings list because --help appends optionHelp() straight
// after it.
const char* const kUsage =
    "Usage: fwx-modem [--tty=PATH] [--rate=N] [--report=FILE] [--flash=FILE]\n"
    "                 [OPTIONS...]\n"
    "       fwx-modem --help | --version | --list-ports\n"
    "\n"
    "Plays a modem in download mode on a serial line, in real time, until it is\n"
    "stopped (SIGINT or SIGTERM).\n"
    "\n"
    "  --tty=PATH     serve this tty (a serial port wired to the one fwx drives);\n"
    "                 without it a pty pair is made and the path to give to\n"
    "                 FWX_COMn is printed:\n"
    "                   fwx-modem: serving /dev/pts/N\n"
    "  --rate=N       the tty's rate while the modem autobauds (--tty only;\n"
    "                 default 57600)\n"
    "  --report=FILE  at the end, write what the modem received and measured, added\n"
    "                 up over every download it served (its first line says how many)\n"
    "  --flash=FILE   at the end, write the modem's flash (1,114,112 bytes, erased\n"
    "                 is 0xFF)\n"
    "  --list-ports   list the serial devices of this machine that --tty can serve\n"
    "  --version      the version and the CRC-16 of the modem code it expects\n"
    "  --help         this text\n"
    "\n"
    "OPTIONS are the simulated modem's settings and faults, the same text as after\n"
    "\"sim:\" in FWX_COMn, comma-separated or as separate arguments:\n"
    "\n";

bool startsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of a long
    // argument is not scanned.
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::optional<int> parseModemOptions(int argc, char** argv, ModemOptions& options) {
    std::string settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return host::printAnswer("fwx-modem", std::string(kUsage) + optionHelp());
        }
        if (arg == "--list-ports") {
            return host::printAnswer("fwx-modem",
                                     host::describeSerialDevices(host::deviceRoot(), {}));
        }
        if (arg == "--version") {
            return host::printAnswer("fwx-modem", host::versionText("fwx-modem", FWX_VERSION));
        }
        if (startsWith(arg, "--tty=")) {
            options.ttyPath = arg.substr(6);
        } else if (startsWith(arg, "--report=")) {
            // The flag is separate from the path so that an empty value still reaches
            // openOutputFile and is refused there, instead of passing for no report.
            options.reportPath = arg.substr(9);
            options.wantReport = true;
        } else if (startsWith(arg, "--flash=")) {
            options.flashPath = arg.substr(8);
            options.wantFlash = true;
        } else if (startsWith(arg, "--rate=")) {
            const std::string digits = arg.substr(7);
            // At most seven digits, so the largest value is 9,999,999 and the narrowing to int32_t
            // loses nothing. An empty, longer or non-numeric value such as 9600x becomes 0 and
            // goes through the same speed check.
            const bool number = !digits.empty() && digits.size() <= 7 &&
                                digits.find_first_not_of("0123456789") == std::string::npos;
            options.autobaudRate = number ? static_cast<int32_t>(std::stol(digits)) : 0;
            if (host::speedConstant(options.autobaudRate) == B0) {
                std::fprintf(stderr, "fwx-modem: no tty speed for %s\n", arg.c_str());
                return kUsageError;
            }
        } else if (startsWith(arg, "--")) {
            std::fprintf(stderr, "fwx-modem: unknown option %s (see --help)\n", arg.c_str());
            return kUsageError;
        } else {
            // Separate arguments are joined into the comma-separated form parseOptions takes: a
            // and b=1 become a,b=1.
            settings += (settings.empty() ? "" : ",") + arg;
        }
    }
    // Files are opened only after the whole line has been read, so a query or an unknown option
    // opens none, and of a repeated option the last path counts. The pointer in each tuple puts
    // the opened file into options itself.
    for (const auto& [wanted, option, path, file] :
         {std::tuple{options.wantReport, "--report", options.reportPath, &options.reportFile},
          std::tuple{options.wantFlash, "--flash", options.flashPath, &options.flashFile}}) {
        if (wanted) {
            if (const std::string problem = openOutputFile(option, path, *file); !problem.empty()) {
                std::fprintf(stderr, "fwx-modem: %s\n", problem.c_str());
                return kUsageError;
            }
        }
    }
    if (const fwx::Status parsed = parseOptions(settings, options.settings); !parsed) {
        std::fprintf(stderr, "fwx-modem: %s (see --help)\n", parsed.failure().message.c_str());
        return kUsageError;
    }
    // Set after parsing, so that nothing in the settings text can leave fast on.
    options.settings.fast = false;
    return std::nullopt;
}

}  // namespace modem
