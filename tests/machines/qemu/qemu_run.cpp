#include "machines/qemu/qemu_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "machines/host/posix/unique_fd.h"
#include "support/child_process.h"
#include "support/pipe_write.h"
#include "support/scratch_folder.h"
#include "support/standalone_modem.h"

namespace qemurun {

Outcome runFwxQemu(const Run& run) {
    const fwxtest::ScratchFolder dir("qemu-run");
    if (!run.script.empty()) {
        std::ofstream(dir.file("tvk.cfg"), std::ios::binary) << run.script;
    }
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        return {};
    }
    host::UniqueFd inputRead(input[0]);
    host::UniqueFd keyboard(input[1]);
    if (pipe2(output, O_CLOEXEC) != 0) {
        return {};
    }
    const host::UniqueFd screen(output[0]);
    host::UniqueFd outputWrite(output[1]);
    fwxtest::Command command(hostrun::buildFolder(run.payload) + "/fwx-qemu", run.args);
    command.unsetPrefix("FWX_");
    // The test images may go to the ptys the tests' modems serve; a test of the refusal sets
    // the variable empty.
    command.set("FWX_ALLOW_TEST_IMAGE", "1");
    for (const auto& [name, value] : run.env) {
        command.set(name, value);
    }
    command.folder(dir.path())
        .descriptor(STDIN_FILENO, inputRead.get())
        .descriptor(STDOUT_FILENO, outputWrite.get())
        .file(STDERR_FILENO, dir.file("stderr"));
    const auto started = std::chrono::steady_clock::now();
    fwxtest::ChildProcess child(command);
    inputRead.reset();
    outputWrite.reset();
    Outcome outcome;
    size_t step = 0;
    bool stopped = false;
    bool signalled = false;
    double nextRepeat = run.repeatSeconds;
    for (;;) {
        while (step < run.keys.size() &&
               outcome.out.find(run.keys[step].after) != std::string::npos) {
            const std::string& keys = run.keys[step++].keys;
            if (fwxtest::writeToChild(keyboard.get(), keys.data(), keys.size()) !=
                static_cast<ssize_t>(keys.size())) {
                break;
            }
        }
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!run.repeatKeys.empty() && keyboard && now >= nextRepeat) {
            if (fwxtest::writeToChild(keyboard.get(), run.repeatKeys.data(),
                                      run.repeatKeys.size()) < 0) {
                break;
            }
            nextRepeat = now + run.repeatSeconds;
        }
        if (step == run.keys.size() && run.endInput && run.repeatKeys.empty()) {
            keyboard.reset();
        }
        if (run.signal != 0 && !signalled &&
            outcome.out.find(run.signalAfter) != std::string::npos) {
            child.signal(run.signal);
            signalled = true;
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (elapsed > run.timeoutSeconds && !stopped) {
            child.signal(SIGTERM);
            stopped = true;
        }
        pollfd ready{screen.get(), POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(screen.get(), buffer, sizeof buffer);
        if (n > 0) {
            outcome.out.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        }
    }
    keyboard.reset();
    const fwxtest::Ending ending = child.wait();
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    outcome.exitCode = stopped ? -2 : ending.exited() ? ending.code() : -1;
    outcome.signal = ending.signal();
    outcome.err = hostrun::readFile(dir.file("stderr"));
    return outcome;
}

}  // namespace qemurun
