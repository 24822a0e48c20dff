// A child process started from a fwxtest::Command, with one owner: ended by SIGKILL and reaped
// when the owner goes, however the test ends. The child starts with every signal at its
// default disposition and none blocked, as from a shell, and with no descriptor of ours
// beyond the three standard ones it is given. Header only, without GoogleTest.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "machines/host/posix/unique_fd.h"
#include "support/child_command.h"

extern char** environ;

namespace fwxtest {

// How a child ended, or stopped; neither while it has not been seen to end.
struct Ending {
    int status = -1;  // as wait(2) gives it, -1 for none
    bool exited() const { return status != -1 && WIFEXITED(status); }
    // The exit code, -1 when a signal ended (or stopped) it.
    int code() const { return exited() ? WEXITSTATUS(status) : -1; }
    // The signal that ended it, 0 when it exited.
    int signal() const { return status != -1 && WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
    // The signal that stopped it, 0 when it ended.
    int stopSignal() const { return status != -1 && WIFSTOPPED(status) ? WSTOPSIG(status) : 0; }
};

class ChildProcess {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ChildProcess(const Command& command) { start(command); }
    ~ChildProcess() { kill(); }
    ChildProcess(ChildProcess&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)),
          ended_(std::move(other.ended_)),
          pidFd_(std::move(other.pidFd_)),
          usage_(other.usage_) {}
    ChildProcess& operator=(ChildProcess&& other) noexcept {
        if (this != &other) {
            kill();
            pid_ = std::exchange(other.pid_, -1);
            ended_ = std::move(other.ended_);
            pidFd_ = std::move(other.pidFd_);
            usage_ = other.usage_;
        }
        return *this;
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when no process could be made.
    bool started() const { return pid_ > 0 || ended_.has_value(); }
    pid_t pid() const { return pid_; }
    // Readable once the child has ended, for a poll over several children; -1 once reaped.
    int endFd() const { return pidFd_.get(); }

    // True until the child has ended; looks without waiting.
    bool running() { return !wait(Clock::duration::zero()).has_value(); }

    // Waits up to `limit` for the child to end (reaping it) and says how it ended; empty
    // when it is still running then. Once ended, keeps saying the same.
    std::optional<Ending> wait(Clock::duration limit) {
        const Clock::time_point deadline = Clock::now() + limit;
        while (!ended_ && pid_ > 0) {
            if (reap(WNOHANG)) {
                break;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            // Without a pidfd (an old kernel) the wait looks again every 2 ms.
            pollfd end{pidFd_.get(), POLLIN, 0};
            ::poll(&end, 1, static_cast<int>(std::min<long long>(left.count(), pidFd_ ? 1000 : 2)));
        }
        return ended_;
    }
    // Waits for the child to end, however long it takes.
    Ending wait() {
        while (!ended_ && pid_ > 0) {
            reap(0);
        }
        return ended_.value_or(Ending{});
    }
    // Waits for the child to end or to stop; a stop is said and the child stays ours.
    Ending waitForEndOrStop() {
        while (!ended_ && pid_ > 0) {
            int status = 0;
            const pid_t got = ::wait4(pid_, &status, WUNTRACED, &usage_);
            if (got == pid_ && WIFSTOPPED(status)) {
                return Ending{status};
            }
            if (got == pid_ || (got < 0 && errno == ECHILD)) {
                record(status);
            }
        }
        return ended_.value_or(Ending{});
    }

    // Sends `number` to the child while it has not been reaped.
    void signal(int number) {
        if (pid_ > 0) {
            ::kill(pid_, number);
        }
    }
    // Ends the child by SIGKILL (if it still runs) and reaps it.
    Ending kill() {
        signal(SIGKILL);
        return wait();
    }

    // How it ended, empty while it has not been seen to end.
    const std::optional<Ending>& ending() const { return ended_; }
    // The processor time it used, once it has ended.
    const rusage& usage() const { return usage_; }

  private:
    void start(const Command& command) {
        // Everything the child needs is made before the fork: after it, only calls that are
        // safe in the fork of a process with threads.
        std::vector<std::string> words;
        if (!command.body_) {
            words.push_back(command.name_.empty() ? command.program_ : command.name_);
            words.insert(words.end(), command.arguments_.begin(), command.arguments_.end());
        }
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> variables = environmentOf(command);
        std::vector<char*> envp;
        for (std::string& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);

        std::fflush(nullptr);  // nothing buffered is written twice, by the child too
        pid_ = ::fork();
        if (pid_ == 0) {
            prepareChild(command);
            if (command.body_) {
                environ = envp.data();
                _exit(command.body_());
            }
            ::execve(command.program_.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (pid_ > 0) {
            pidFd_.reset(openPidFd(pid_));
        }
    }

    // A descriptor that becomes readable when the child ends, or -1 (a kernel before 5.3).
    // The system call is made directly: some releases of the C library declare pidfd_open
    // in <sys/pidfd.h> without C linkage, so that a C++ call through that header names a
    // function the library does not have.
    static int openPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U)); }

    // This process's environment with the command's changes.
    static std::vector<std::string> environmentOf(const Command& command) {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            variables.emplace_back(*entry);
        }
        for (const Command::Change& change : command.changes_) {
            std::erase_if(variables, [&](const std::string& variable) {
                const std::string name = variable.substr(0, variable.find('='));
                return change.kind == Command::Change::UnsetPrefix ? name.starts_with(change.name)
                                                                   : name == change.name;
            });
            if (change.kind == Command::Change::Set) {
                variables.push_back(change.name + "=" + change.value);
            }
        }
        return variables;
    }

    // In the child: its session, terminal and group, default signals and an empty mask, its
    // three descriptors and no others, its folder. A step that fails ends it with 126.
    [[noreturn]] static void failed() { _exit(126); }
    static void prepareChild(const Command& command) {
        if (command.newSession_ && ::setsid() < 0) {
            failed();
        }
        if (command.controllingTerminal_ >= 0 &&
            ::ioctl(command.controllingTerminal_, TIOCSCTTY, 0) != 0) {
            failed();
        }
        sigset_t set;
        if (command.foregroundOf_ >= 0) {
            // A group that is not yet in the foreground takes the terminal with SIGTTOU held
            // back, as a shell's child does.
            sigemptyset(&set);
            sigaddset(&set, SIGTTOU);
            sigprocmask(SIG_BLOCK, &set, nullptr);
            if (::setpgid(0, 0) != 0 || ::tcsetpgrp(command.foregroundOf_, ::getpid()) != 0) {
                failed();
            }
        }
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        for (int number = 1; number < NSIG; ++number) {
            ::sigaction(number, &standard, nullptr);
        }
        sigemptyset(&set);
        sigprocmask(SIG_SETMASK, &set, nullptr);
        // Each source first above the three, so that none is overwritten before it is copied.
        int moved[3];
        for (int target = 0; target < 3; ++target) {
            const int source = command.streams_[static_cast<size_t>(target)];
            moved[target] = source;
            if (source == Command::kUnopened) {
                failed();
            }
            if (source >= 0 && (moved[target] = ::fcntl(source, F_DUPFD, 3)) < 0) {
                failed();
            }
        }
        for (int target = 0; target < 3; ++target) {
            if (moved[target] >= 0 && ::dup2(moved[target], target) != target) {
                failed();
            }
            if (moved[target] == Command::kClosed) {
                ::close(target);
            }
        }
        ::close_range(3, ~0U, 0);
        if (!command.folder_.empty() && ::chdir(command.folder_.c_str()) != 0) {
            failed();
        }
    }

    // One wait4 with `options`; true once the child has ended.
    bool reap(int options) {
        int status = 0;
        const pid_t got = ::wait4(pid_, &status, options, &usage_);
        if (got == pid_ || (got < 0 && errno == ECHILD)) {
            record(status);
            return true;
        }
        return false;
    }
    void record(int status) {
        ended_ = Ending{status};
        pid_ = -1;
        pidFd_.reset();
    }

    pid_t pid_ = -1;
    std::optional<Ending> ended_;
    host::UniqueFd pidFd_;
    rusage usage_{};
};

}  // namespace fwxtest
