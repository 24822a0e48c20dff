// fwx-modem's command line: the files to write at the end, the tty to serve and its rate
// while the modem autobauds, and the simulated modem's settings and faults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/posix/output_file.h"
#include "modem/settings.h"

namespace modem {

struct ModemOptions {
    std::string ttyPath;  // empty: make a pty pair
    std::string reportPath;
    std::string flashPath;
    bool wantReport = false;
    bool wantFlash = false;
    // The files, checked (and a FIFO opened) when the command line is read.
    std::optional<fwx::OutputFile> reportFile;
    std::optional<fwx::OutputFile> flashFile;
    int32_t autobaudRate = 57'600;
    Settings settings;
};

// Parses the command line into `options` and checks the files asked for, so that a run is
// never lost to a file that cannot be written at its end. Returns the exit status when the
// command line is answered here (--help, --version, --list-ports) or refused, with what was
// to be said written; nothing when the modem is to run.
std::optional<int> parseModemOptions(int argc, char** argv, ModemOptions& options);

}  // namespace modem
