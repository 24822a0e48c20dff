/*
 * Starts and stops child processes, and turns signals into bytes on a pipe that a poll loop can
 * watch. One handler records the first ending signal and writes to the pipe; SIGCHLD is only
 * written, so a child's end wakes the loop too. A started child drops these signal settings before
 * its exec. The Child methods share pid_, which goes to -1 once the process is reaped.
 */
#include "machines/qemu/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "machines/host/posix/unique_fd.h"

namespace fwxqemu {
namespace {

// Wakes the session loop from a signal handler.
host::UniqueFd wakeRead;
host::UniqueFd wakeWrite;
// Written in the handler and read outside it, hence volatile sig_atomic_t.
volatile sig_atomic_t pendingSignal = 0;

// Every signal whose default action ends the process and that comes from outside it.
constexpr int kEndingSignals[] = {SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSTKFLT, SIGXCPU};

void onSignal(int signal) {
    // The write below may change errno under code that was interrupted just before reading its
    // own.
    const int saved = errno;
    // The first ending signal wins: SIGINT followed by SIGTERM leaves SIGINT.
    if (signal != SIGCHLD && pendingSignal == 0) {
        pendingSignal = signal;
    }
    if (wakeWrite) {
        const char byte = 0;
        // The pipe is non-blocking. When it is full the byte is lost, but the pipe is readable
        // already, so the loop still wakes.
        [[maybe_unused]] const ssize_t n = write(wakeWrite.get(), &byte, 1);
    }
    errno = saved;
}

}  // namespace

fwx::Result<Child> Child::start(const std::vector<std::string>& args, bool nullStdin,
                                const std::string& stdoutPath, const std::vector<int>& inherited) {
    int report[2];
    // Close-on-exec makes this pipe tell the outcome: a successful exec closes the child's end and
    // the parent reads end of file, a failed one sends errno first.
    if (pipe2(report, O_CLOEXEC) != 0) {
        return fwx::Failure{std::strerror(errno), 1, errno};
    }
    const host::UniqueFd reportRead(report[0]);
    host::UniqueFd reportWrite(report[1]);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Until this is done, a signal to the child would run onSignal and write to the pipe it
        // shares with the parent. Ignored signals would even stay ignored after the exec.
        for (int signal : kEndingSignals) {
            ::signal(signal, SIG_DFL);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGCHLD, SIG_DFL);
        // Each file opened here is closed by the exec; its copy on 0 or 1 stays.
        if (nullStdin) {
            const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                dup2(fd, STDIN_FILENO);
            }
        }
        if (!stdoutPath.empty()) {
            const int fd = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                dup2(fd, STDOUT_FILENO);
            }
        }
        for (const int fd : inherited) {
            // Clears close-on-exec in the child alone, so the parent's descriptors keep it and do
            // not leak into other children.
            fcntl(fd, F_SETFD, 0);
        }
        execvp(argv[0], argv.data());
        const int failure = errno;
        [[maybe_unused]] const ssize_t n = write(reportWrite.get(), &failure, sizeof failure);
        _exit(127);
    }
    // With this copy open, the read below would never see end of file and would block after a
    // successful exec.
    reportWrite.reset();
    if (pid < 0) {
        return fwx::Failure{std::strerror(errno), 1, errno};
    }
    Child child(pid);
    int failure = 0;
    ssize_t n = 0;
    do {
        n = read(reportRead.get(), &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof failure)) {
        return fwx::Failure{std::strerror(failure), 1, failure};  // the child, reaped as it goes
    }
    return fwx::Result<Child>(std::move(child));
}

bool Child::ended() {
    // Also keeps -1 from waitpid and kill, where it means any child and every process we may
    // signal.
    if (pid_ <= 0) {
        return true;
    }
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
    }
    return false;
}

void Child::stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    for (int waited = 0; waited < 200; ++waited) {
        if (ended()) {
            return;
        }
        usleep(10'000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void catchEndingSignals() {
    // The pipe comes before the handlers that write to it; a second call keeps the first pipe.
    if (int fds[2]; !wakeRead && pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead.reset(fds[0]);
        wakeWrite.reset(fds[1]);
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals) {
        sigaction(signal, &action, nullptr);
    }
    // No SIGCHLD when a child is merely stopped.
    action.sa_flags = SA_NOCLDSTOP;
    sigaction(SIGCHLD, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

int endingSignal() {
    return pendingSignal;
}

void reraise(int signal) {
    ::signal(signal, SIG_DFL);
    // Dying by the signal shows the parent process the true cause; the exit status, 130 for
    // SIGINT, is only the fallback.
    raise(signal);
    _exit(128 + signal);
}

int signalWakeFd() {
    return wakeRead.get();
}

}  // namespace fwxqemu
