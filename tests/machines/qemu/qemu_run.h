// Runs of fwx-qemu as a user would start it: arguments, port variables, a tvk.cfg in its
// current directory, keys typed on its standard input once its output shows a text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/builds.h"

namespace qemurun {

// When standard output holds `after`, `keys` are typed.
struct KeyStep {
    std::string after;
    std::string keys;
};

struct Run {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;  // FWX_ variables are cleared first
    std::vector<KeyStep> keys;
    std::string repeatKeys;  // typed every repeatSeconds from the start, when not empty
    double repeatSeconds = 0;
    bool endInput = true;  // standard input ends after the last step (the answer is then N)
    std::string script;    // tvk.cfg's text, no file when empty
    double timeoutSeconds = 120;
    int signal = 0;  // sent to fwx-qemu once standard output holds signalAfter
    std::string signalAfter;
    // The build whose fwx-qemu runs, with the kernel and fwx-modem beside it.
    hostrun::Payload payload = hostrun::Payload::AsBuilt;
};

struct Outcome {
    int exitCode = -1;  // -2 when it was stopped for taking longer than the run's limit
    int signal = 0;     // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
    double seconds = 0;
};

Outcome runFwxQemu(const Run& run);

}  // namespace qemurun
