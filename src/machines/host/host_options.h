// The options of the Linux executable itself, taken before the program sees its arguments.
//
// Only GNU-style long options ("--" and a name) are host options, so that no DOS switch
// changes meaning: "/c=1", "-h" and "/--help" all reach the program as they are. A lone "--"
// ends the host options; everything after it goes to the program.
#pragma once

#include <string>
#include <vector>

#include "machines/host/failure.h"
#include "machines/host/host_naming.h"
#include "machines/host/port_settings.h"

namespace host {

struct HostOptions {
    bool help = false;
    bool version = false;
    bool listPorts = false;
    bool progress = false;                 // --progress: plain progress lines on standard error
    bool summary = false;                  // --summary FILE: the run's summary as JSON...
    std::string summaryPath;               // ...in this file
    std::vector<PortSetting> ports;        // --port, in command-line order
    std::vector<std::string> programArgs;  // argv[0] and the arguments left for the program
};

// Takes the host options out of `argv`. The failure is one line that says which argument is
// wrong and why (`options` is then incomplete); `program` is the name that line points the
// user to for --help.
Status parseHostOptions(int argc, char** argv, HostOptions& options, const char* program = "fwx");

// The --help text of fwx's host options, in `naming`'s terms.
std::string hostUsage(const HostNaming& naming);
// The same in the terms of the host the executable is built for: each host defines it.
std::string hostUsage();
// The lines of that text that list the host options and the station files, which every
// executable that takes them shows (fwx's run reports, --progress and --summary, are its own).
std::string hostOptionLines(const HostNaming& naming);

}  // namespace host
