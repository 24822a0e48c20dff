#include "machines/qemu/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace fwxqemu {
namespace {

// Wakes the session loop from a signal handler.
int wakePipe[2] = {-1, -1};
volatile sig_atomic_t pendingSignal = 0;

// Every signal whose default action ends the process and that comes from outside it.
constexpr int kEndingSignals[] = {SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSTKFLT, SIGXCPU};

void onSignal(int signal) {
    const int saved = errno;
    if (signal != SIGCHLD && pendingSignal == 0) {
        pendingSignal = signal;
    }
    if (wakePipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(wakePipe[1], &byte, 1);
    }
    errno = saved;
}

}  // namespace

bool Child::start(const std::vector<std::string>& args, bool nullStdin,
                  const std::string& stdoutPath, std::string& error) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int signal : kEndingSignals) {
            ::signal(signal, SIG_DFL);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGCHLD, SIG_DFL);
        if (nullStdin) {
            const int fd = open("/dev/null", O_RDONLY);
            if (fd >= 0) {
                dup2(fd, STDIN_FILENO);
            }
        }
        if (!stdoutPath.empty()) {
            const int fd = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                dup2(fd, STDOUT_FILENO);
            }
        }
        execvp(argv[0], argv.data());
        const int failure = errno;
        [[maybe_unused]] const ssize_t n = write(report[1], &failure, sizeof failure);
        _exit(127);
    }
    close(report[1]);
    if (pid_ < 0) {
        error = std::strerror(errno);
        close(report[0]);
        return false;
    }
    int failure = 0;
    ssize_t n = 0;
    do {
        n = read(report[0], &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof failure)) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        error = std::strerror(failure);
        return false;
    }
    return true;
}

bool Child::ended() {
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
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals) {
        sigaction(signal, &action, nullptr);
    }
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
    raise(signal);
    _exit(128 + signal);
}

int signalWakeFd() {
    return wakePipe[0];
}

}  // namespace fwxqemu
