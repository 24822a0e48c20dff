/*
 * Holds a run to the machine state taken before it, and turns exit codes and raw bytes into
 * something a fault can judge or print. A target calls snapshot() once its own set-up is done and
 * passes the result to requireMachinePutBack() after the run, where the first difference aborts
 * the process.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "machines/pc/dos.h"

namespace fuzz {

void fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz fault: %s: %s\n", what, detail.c_str());
    std::abort();
}

MachineSnapshot snapshot(PcRig& rig) {
    MachineSnapshot s;
    for (int v = 0; v < 256; ++v) {
        s.vectors[v] = rig.vector(static_cast<uint8_t>(v));
    }
    s.imr = rig.imr();
    return s;
}

void requireMachinePutBack(PcRig& rig, const MachineSnapshot& before, const std::string& detail) {
    for (int v = 0; v < 256; ++v) {
        require(rig.vector(static_cast<uint8_t>(v)) == before.vectors[v], "a vector not put back",
                "vector " + std::to_string(v) + " " + detail);
    }
    require(rig.imr() == before.imr, "the mask register not put back", detail);
    // The snapshot holds no break flag: it must be on here, whatever it was before the run.
    require(rig.machine().dos().breakFlag(), "the break flag left off", detail);
}

bool isNotADownloadOutcome(int exitCode) {
    return (exitCode >= 1 && exitCode <= 12) || exitCode == 14 || exitCode == 17 ||
           exitCode == 19 || exitCode == 20 || exitCode == 23 || exitCode == 30 || exitCode < 0 ||
           exitCode > 255;
}

std::string printable(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5C, so input that spells out \x0A cannot be mistaken
        // for a newline byte.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out.push_back(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

}  // namespace fuzz
