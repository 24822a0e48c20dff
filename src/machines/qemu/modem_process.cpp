/*
 * Runs the simulated modem as a child process and polls the file holding its standard output until
 * the first line names the path it serves.
 */
#include "machines/qemu/modem_process.h"

#include <unistd.h>

#include <fstream>

namespace fwxqemu {

std::string startModem(std::vector<Child>& modems, const SimRequest& sim,
                       const std::string& executable, const std::string& dir,
                       host::Diagnostics& diagnostics) {
    // The first modem writes modem1.out; a start that fails adds no child, so its number is used
    // again.
    const std::string out = dir + "/modem" + std::to_string(modems.size() + 1) + ".out";
    std::vector<std::string> args = {executable};
    if (!sim.options.empty()) {
        args.push_back(sim.options);
    }
    fwx::Result<Child> started = Child::start(args, true, out);
    if (!started) {
        diagnostics.say(sim.variable + ": cannot run " + args[0] + ": " +
                        started.failure().message);
        return "";
    }
    // The child stays in `modems` even when the wait below fails, and is stopped with its owner.
    Child& modem = modems.emplace_back(started.take());
    const std::string prefix = "fwx-modem: serving ";
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream in(out);
        std::string line;
        // Reaching end of file means the newline is not written yet, so the path may be cut short.
        if (std::getline(in, line) && line.rfind(prefix, 0) == 0 && !in.eof()) {
            return line.substr(prefix.size());
        }
        if (modem.ended() || endingSignal() != 0) {
            break;
        }
        usleep(10'000);
    }
    diagnostics.say(sim.variable + ": the simulated modem did not start");
    return "";
}

}  // namespace fwxqemu
