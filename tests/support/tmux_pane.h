// A program in a real terminal: a tmux server of its own, its socket in a scratch folder (so
// that nothing of it outlives the test), with one pane of a given size running a shell
// command. The test reads the pane's text and types into it. Without GoogleTest.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace fwxtest {

class TmuxPane {
  public:
    // Starts the server and the pane running `command` (through the shell); available() is
    // false when there is no tmux or the pane could not be made.
    TmuxPane(const ScratchFolder& folder, const std::string& command, int columns = 80,
             int rows = 25)
        : folder_(folder), program_(find()), socket_(folder.file("tmux.socket")) {
        available_ = !program_.empty() &&
                     tmux({"-f", "/dev/null", "new-session", "-d", "-P", "-F", "#{pane_pid}", "-x",
                           std::to_string(columns), "-y", std::to_string(rows), command},
                          folder.file("tmux.pid")) == 0;
        if (available_) {
            std::ifstream in(folder.file("tmux.pid"));
            in >> panePid_;
        }
    }
    ~TmuxPane() {
        if (available_) {
            tmux({"kill-server"});
            // The pane's command ends on the hang-up that follows, and may write into the
            // folder as it does (bash its history): the folder goes once it has ended.
            for (int look = 0; look < 200 && running(panePid_); ++look) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool available() const { return available_; }

    // The pane's text, one line per row.
    std::string text() {
        tmux({"capture-pane", "-p"}, folder_.file("tmux.pane"));
        std::ifstream in(folder_.file("tmux.pane"));
        std::ostringstream captured;
        captured << in.rdbuf();
        return captured.str();
    }
    // The pane's rows, trailing blanks left out.
    std::vector<std::string> rows() {
        std::vector<std::string> lines;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Waits up to `seconds` for the pane to show `what`. The bound is only for a fault: on a
    // busy machine the pane may take many seconds to show what a quiet one shows at once.
    bool waitFor(const std::string& what, double seconds = 60) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (text().find(what) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Presses keys by tmux's names ("Enter", "C-c", "Tab").
    void press(const std::vector<std::string>& keys) {
        std::vector<std::string> arguments = {"send-keys"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        tmux(arguments);
    }
    // Types `characters` as they are.
    void type(const std::string& characters) { tmux({"send-keys", "-l", characters}); }

  private:
    // Whether process `pid` is there and not a zombie left for its new parent to reap.
    static bool running(long pid) {
        if (pid <= 0) {
            return false;
        }
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            return false;
        }
        const size_t end = line.rfind(')');
        return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
    }

    // The first tmux on PATH, or "".
    static std::string find() {
        const char* path = std::getenv("PATH");
        std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
        for (std::string folder; std::getline(folders, folder, ':');) {
            const std::string candidate = (folder.empty() ? "." : folder) + "/tmux";
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        return "";
    }

    int tmux(std::vector<std::string> arguments, const std::string& out = "/dev/null") {
        arguments.insert(arguments.begin(), {"-S", socket_});
        ChildProcess child(Command(program_, arguments)
                               .name("tmux")
                               .unset("TMUX")
                               .file(STDIN_FILENO, "/dev/null")
                               .file(STDOUT_FILENO, out)
                               .file(STDERR_FILENO, "/dev/null"));
        return child.wait().code();
    }

    const ScratchFolder& folder_;
    std::string program_;
    std::string socket_;
    bool available_ = false;
    long panePid_ = 0;
};

}  // namespace fwxtest
