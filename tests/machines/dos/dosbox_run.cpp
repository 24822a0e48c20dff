#include "machines/dos/dosbox_run.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/standalone_modem.h"

namespace dosrun {

namespace {

// The exit code as a batch file can see it: IF ERRORLEVEL n holds for every code of n and
// more, so the tests go from the top and jump to a label that writes the number.
std::string errorLevelChain() {
    std::string text;
    for (int n = 255; n >= 0; --n) {
        text += "IF ERRORLEVEL " + std::to_string(n) + " GOTO E" + std::to_string(n) + "\r\n";
    }
    for (int n = 255; n >= 0; --n) {
        text += ":E" + std::to_string(n) + "\r\nECHO " + std::to_string(n) +
                ">CODE.TXT\r\nGOTO END\r\n";
    }
    return text + ":END\r\n";
}

std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        line += " " + word;
    }
    return line;
}

// DOSBox 0.74 opens directserial's realport as /dev/ and the name given.
std::string realPort(const std::string& pty) {
    const std::string prefix = "/dev/";
    return pty.rfind(prefix, 0) == 0 ? pty.substr(prefix.size()) : pty;
}

// DOSBox at a fixed pace (about a 486's) rather than as fast as it can go: at its maximum
// each DOSBox takes a whole core while the program polls, and a suite of them side by side
// starves the modems they talk to.
std::string configuration(const Run& run, const std::string& drive) {
    return "[sdl]\noutput=surface\n"
           "[dosbox]\nmemsize=16\n"
           "[cpu]\ncycles=fixed 30000\n"
           "[mixer]\nnosound=true\n"
           "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
           "[serial]\nserial1=disabled\nserial2=" +
           (run.pty.empty() ? std::string("disabled")
                            : "directserial realport:" + realPort(run.pty)) +
           "\n[autoexec]\nmount c \"" + drive + "\"\nc:\nCALL RUN.BAT\nexit\n";
}

}  // namespace

Outcome runInDosBox(const Run& run) {
    const fwxtest::ScratchFolder dir("dosbox");
    const std::string drive = dir.file("c");
    std::filesystem::create_directories(drive);
    std::filesystem::copy_file(
        run.exe.empty() ? hostrun::buildFolder(run.payload) + "/FWX.EXE" : run.exe,
        drive + "/FWX.EXE");
    if (!run.script.empty()) {
        std::ofstream(drive + "/TVK.CFG", std::ios::binary) << run.script;
    }
    for (const char* program : {"MACHINE.EXE", "KEYS.EXE", "SCREEN.EXE"}) {
        std::filesystem::copy_file(std::string(FWX_DOS_PROGRAMS) + "/" + program,
                                   drive + "/" + program);
    }
    std::string batch = "@ECHO OFF\r\n";
    if (run.machineState) {
        batch += "MACHINE.EXE > BEFORE.TXT\r\n";
    }
    if (run.allowTestImage) {
        batch += "SET FWX_ALLOW_TEST_IMAGE=1\r\n";
    }
    for (const std::string& line : run.setup) {
        batch += line + "\r\n";
    }
    batch += "FWX.EXE" + joined(run.args) + (run.redirect ? " > OUT.TXT" : "") + "\r\n" +
             errorLevelChain();
    if (!run.redirect) {
        batch += "SCREEN.EXE > SCREEN.TXT\r\n";
    }
    if (run.machineState) {
        // After the exit code is taken, so that it cannot change it.
        batch += "MACHINE.EXE > AFTER.TXT\r\n";
    }
    std::ofstream(drive + "/RUN.BAT", std::ios::binary) << batch;
    std::ofstream(dir.file("dosbox.conf")) << configuration(run, drive);

    fwxtest::Command command(FWX_DOSBOX, {"-conf", dir.file("dosbox.conf"), "-exit"});
    // DOSBox keeps a configuration of its own under HOME: it goes into the run's folder.
    command.set("HOME", dir.path())
        .set("SDL_VIDEODRIVER", "dummy")
        .set("SDL_AUDIODRIVER", "dummy")
        .folder(dir.path())
        .file(STDOUT_FILENO, dir.file("log"))
        .file(STDERR_FILENO, dir.file("errors"));
    const auto started = std::chrono::steady_clock::now();
    fwxtest::ChildProcess child(command);
    Outcome outcome;
    const auto limit = std::chrono::duration_cast<fwxtest::ChildProcess::Clock::duration>(
        std::chrono::duration<double>(run.timeoutSeconds));
    if (!child.wait(limit).has_value()) {
        outcome.timedOut = true;
        child.kill();
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    outcome.out = hostrun::readFile(drive + "/OUT.TXT");
    outcome.before = hostrun::readFile(drive + "/BEFORE.TXT");
    outcome.after = hostrun::readFile(drive + "/AFTER.TXT");
    outcome.screen = hostrun::readFile(drive + "/SCREEN.TXT");
    outcome.log = hostrun::readFile(dir.file("log")) + hostrun::readFile(dir.file("errors"));
    const std::string code = hostrun::readFile(drive + "/CODE.TXT");
    if (!code.empty()) {
        outcome.exitCode = std::stoi(code);
    }
    return outcome;
}

std::string unixLines(const std::string& dosText) {
    std::string text;
    for (size_t i = 0; i < dosText.size(); ++i) {
        if (dosText[i] == '\r' && i + 1 < dosText.size() && dosText[i + 1] == '\n') {
            continue;
        }
        if (dosText[i] == '\n' && (i == 0 || dosText[i - 1] != '\r')) {
            text += "<LF>";
            continue;
        }
        text += dosText[i];
    }
    return text;
}

}  // namespace dosrun
