// One whole run of the soak, drawn from a seed: the simulated modem's options (faults of every
// kind it knows, one to four at a time, each with a random value and for one stage or both),
// the configuration script, the switches, and the exit codes the faults can end the run with.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace soak {

struct RunPlan {
    std::string modemOptions;       // as after "sim:"
    std::string script;             // tvk.cfg; none when empty
    std::vector<std::string> args;  // the switches
    // The exit codes the run may end with. With line noise (bit errors) any status a download
    // can end with may come: anyOutcome is then set and `outcomes` is not used.
    std::set<int> outcomes;
    bool anyOutcome = false;
};

// The plan of run `index` of the soak seeded with `seed`; the same arguments give the same
// plan.
RunPlan planRun(uint64_t seed, uint64_t index);

}  // namespace soak
