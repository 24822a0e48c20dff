// Runs of FWX.EXE under DOS in DOSBox without a display: a batch file runs the program with
// its standard output redirected to a file and writes the exit code it sees as ERRORLEVEL;
// COM2 is DOSBox's 8250 driving a host tty through directserial (the standalone simulated
// modem's pty), or no port at all.
#pragma once

#include <string>
#include <vector>

#include "support/builds.h"

namespace dosrun {

struct Run {
    std::vector<std::string> args;
    std::string pty;     // /dev/pts/N for COM2, empty for none
    std::string script;  // TVK.CFG in the current directory when not empty
    std::string exe;     // FWX.EXE to run, the build's own when empty
    // MACHINE.EXE (machine_state.S) runs before FWX and after it in the same DOSBox, to say
    // what the run left changed.
    bool machineState = true;
    // FWX's standard output to OUT.TXT, or (false) to the console, which SCREEN.EXE then
    // writes out.
    bool redirect = true;
    // Batch lines before FWX runs (KEYS.EXE with the keys to type, LOADFIX to take memory).
    std::vector<std::string> setup;
    // SET FWX_ALLOW_TEST_IMAGE=1 first: the builds under test carry test images, which FWX.EXE
    // sends to a modem only when allowed.
    bool allowTestImage = true;
    hostrun::Payload payload = hostrun::Payload::Short;
    double timeoutSeconds = 90;
};

struct Outcome {
    int exitCode = -1;   // as ERRORLEVEL gave it, -1 when the batch file never wrote it
    std::string out;     // the redirected standard output, as DOS wrote it (CR LF)
    std::string before;  // MACHINE.EXE's standard output before FWX ran
    std::string after;   // ...and after it
    std::string screen;  // SCREEN.EXE's text of the screen after FWX, when not redirected
    std::string log;     // DOSBox's own output, for a failure's message
    bool timedOut = false;
    double seconds = 0;
};

Outcome runInDosBox(const Run& run);

// A DOS text file's lines with LF alone, as the PC model writes them; a bare LF (no CR
// before it) stays as "<LF>" so that it fails a comparison.
std::string unixLines(const std::string& dosText);

}  // namespace dosrun
