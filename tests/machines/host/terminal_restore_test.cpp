// The real executable in a terminal of the test's own (a pty whose slave is its controlling
// terminal, with fwx as the foreground job, as a shell would start it), downloading over a
// second pty from the standalone modem: what the terminal looks like after the run, and what
// keys and signals during the download do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/protocol.h"
#include "support/standalone_modem.h"

namespace {

using Clock = std::chrono::steady_clock;

// The exit status the job-control parent gives when fwx was stopped (Ctrl-Z as a signal).
constexpr int kStoppedCode = 99;
// A modem whose erase, verify and restart take little time, so a run is the streams alone.
const std::string kQuickModem = "erasetime=100,verifytime=50,restartdelay=100,bootdelay=100";

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Stands for the path of the run's own terminal where a modem's pty would go.
const std::string kOwnTerminal = "(the terminal)";

// fwx of the short payload's build with COM2 on `modemPty`, as the foreground job of a
// terminal of its own.
class TerminalRun {
  public:
    // `prefix` goes before the command in the shell's line; without it fwx is exec'd.
    TerminalRun(const std::string& arguments, const std::string& modemPty,
                const std::string& prefix = "exec ") {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[128] = {};
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
            ptsname_r(master_, name, sizeof name) != 0) {
            return;
        }
        // The test keeps the slave open, to read its modes after the run.
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0 || tcgetattr(slave_, &before_) != 0) {
            return;
        }
        int pidPipe[2];
        if (pipe(pidPipe) != 0) {
            return;
        }
        errPath_ = folder_.file("err");
        const std::string command = hostrun::fwxPath(hostrun::Payload::Short);
        shell_ = fork();
        if (shell_ == 0) {
            startJob(name, prefix + command, arguments, modemPty == kOwnTerminal ? name : modemPty,
                     pidPipe);
        }
        ::close(pidPipe[1]);
        pid_t job = -1;
        if (read(pidPipe[0], &job, sizeof job) == sizeof job) {
            job_ = job;
        }
        ::close(pidPipe[0]);
    }
    ~TerminalRun() {
        if (shell_ > 0) {
            if (job_ > 0) {
                kill(job_, SIGKILL);
            }
            waitpid(shell_, nullptr, 0);
        }
        if (slave_ >= 0) {
            ::close(slave_);
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    bool started() const { return job_ > 0; }

    // Reads the terminal until `text` has appeared on it or `seconds` have passed.
    bool waitFor(const std::string& text, double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (screen_.find(text) == std::string::npos) {
            if (Clock::now() > until || !pump(50)) {
                return screen_.find(text) != std::string::npos;
            }
        }
        return true;
    }
    // Types `keys` on the terminal's keyboard.
    void type(const std::string& keys) {
        EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    void signal(int number) { kill(job_, number); }

    // Reads the terminal until fwx has ended; its exit code, 128 + the signal that ended it,
    // kStoppedCode when it was stopped, or -1 when it did not end within `seconds`.
    int finish(double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (waitpid(shell_, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                return -1;
            }
            pump(50);
        }
        shell_ = -1;
        while (pump(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& screen() const { return screen_; }
    std::string errors() const { return hostrun::readFile(errPath_); }
    // The terminal's modes now are those it had before the run.
    bool modesKept() const {
        termios now{};
        return tcgetattr(slave_, &now) == 0 && sameModes(now, before_);
    }
    // The screen shows the cursor and the normal colours at the end: nothing hides the
    // cursor after the last "show", and the last colour change is the reset (its terminfo
    // form, with or without the 0).
    bool screenModesReset() const {
        const size_t hidden = screen_.rfind("\x1b[?25l");
        const size_t shown = screen_.rfind("\x1b[?25h");
        const bool cursorShown =
            hidden == std::string::npos || (shown != std::string::npos && shown > hidden);
        const size_t lastColour = lastSgr();
        return cursorShown &&
               (lastColour == std::string::npos || screen_.compare(lastColour, 4, "\x1b[0m") == 0 ||
                screen_.compare(lastColour, 3, "\x1b[m") == 0);
    }

  private:
    // The child: a session of its own on the terminal, with fwx as its foreground job in a
    // process group of its own, so that a stop signal would stop it as in a shell.
    [[noreturn]] void startJob(const char* terminal, const std::string& command,
                               const std::string& arguments, const std::string& modemPty,
                               int pidPipe[2]) {
        setsid();
        const int tty = ::open(terminal, O_RDWR);  // becomes the controlling terminal
        if (tty < 0) {
            _exit(126);
        }
        const pid_t job = fork();
        if (job == 0) {
            // fwx starts with every signal at its default disposition and none blocked, as
            // from a shell; a harness that ignores SIGPIPE would hide what a pipe does.
            for (int number = 1; number < NSIG; ++number) {
                ::signal(number, SIG_DFL);
            }
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            setpgid(0, 0);
            dup2(tty, STDIN_FILENO);
            dup2(tty, STDOUT_FILENO);
            const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, STDERR_FILENO);
            setenv("FWX_COM2", modemPty.c_str(), 1);
            setenv("LANG", "C.UTF-8", 1);
            execl("/bin/sh", "sh", "-c", (command + " " + arguments).c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(job, job);
        ::signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(tty, job);
        if (write(pidPipe[1], &job, sizeof job) != sizeof job) {
            _exit(125);
        }
        int status = 0;
        while (waitpid(job, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (WIFSTOPPED(status)) {
            kill(job, SIGKILL);
            _exit(kStoppedCode);
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }

    // Reads what the terminal shows, waiting up to `timeoutMs`. False when nothing came.
    bool pump(int timeoutMs) {
        pollfd wanted{master_, POLLIN, 0};
        if (poll(&wanted, 1, timeoutMs) <= 0) {
            return timeoutMs > 0;
        }
        char buffer[4096];
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) {
            return timeoutMs > 0;
        }
        screen_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    // Where the last select-graphic-rendition sequence (ESC [ ... m) starts, or npos.
    size_t lastSgr() const {
        size_t at = screen_.size();
        while ((at = screen_.rfind("\x1b[", at == 0 ? 0 : at - 1)) != std::string::npos) {
            size_t end = at + 2;
            while (
                end < screen_.size() &&
                (std::isdigit(static_cast<unsigned char>(screen_[end])) || screen_[end] == ';')) {
                ++end;
            }
            if (end < screen_.size() && screen_[end] == 'm') {
                return at;
            }
            if (at == 0) {
                break;
            }
        }
        return std::string::npos;
    }

    int master_ = -1;
    int slave_ = -1;
    termios before_{};
    pid_t shell_ = -1;
    pid_t job_ = -1;
    std::string screen_;
    fwxtest::ScratchFolder folder_{"terminal"};
    std::string errPath_;
};

constexpr char kBreakKeys[] = "\x03\x1c\x1a";  // Ctrl-C, Ctrl-\, Ctrl-Z

TEST(TerminalRestore,
     a_download_with_break_keys_and_a_hangup_completes_and_leaves_the_terminal_as_found) {
    hostrun::StandaloneModem modem(kQuickModem, "terminal-full", hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    TerminalRun run("/p /b=115200", modem.pty);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("Transmitting Loader", 15)) << run.screen() << run.errors();
    run.type(kBreakKeys);
    ASSERT_TRUE(run.waitFor("Transmitting Modem Code", 15)) << run.screen() << run.errors();
    run.signal(SIGHUP);
    run.type(kBreakKeys);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run.type(kBreakKeys);

    EXPECT_EQ(run.finish(60), 0) << run.screen() << run.errors();
    EXPECT_NE(run.screen().find("Modem reports successful download!"), std::string::npos)
        << run.screen();
    EXPECT_TRUE(run.modesKept());
    EXPECT_TRUE(run.screenModesReset()) << run.screen();
    const std::string report = modem.stop();
    EXPECT_NE(report.find("stage 2 flash matched: yes"), std::string::npos) << report;
}

TEST(TerminalRestore, a_refused_platform_leaves_the_terminal_as_found) {
    hostrun::StandaloneModem modem("platform=7", "terminal-refused", hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    TerminalRun run("/p /b=115200", modem.pty);
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.finish(30), 16) << run.screen() << run.errors();
    EXPECT_TRUE(run.modesKept());
    EXPECT_TRUE(run.screenModesReset()) << run.screen();
}

TEST(TerminalRestore, a_modem_killed_mid_stream_ends_the_run_and_leaves_the_terminal_as_found) {
    // A slow flash holds fwx with XOFF during the loader (2.7 s of it); the modem dies while
    // it waits.
    hostrun::StandaloneModem modem(kQuickModem + ",flashrate=500", "terminal-killed",
                                   hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    TerminalRun run("/p /b=115200", modem.pty);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("Transmitting Loader", 15)) << run.screen() << run.errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(modem.pid, SIGKILL);

    EXPECT_EQ(run.finish(30), 13) << run.screen() << run.errors();
    EXPECT_NE(run.errors().find(modem.pty + ": the far end hung up"), std::string::npos)
        << run.errors();
    EXPECT_TRUE(run.modesKept());
    EXPECT_TRUE(run.screenModesReset()) << run.screen();
}

TEST(TerminalRestore, the_terminal_named_as_the_modem_port_is_refused_and_keeps_its_modes) {
    // Each a way to name the terminal fwx runs on; all run at once, each in its own terminal.
    const std::string names[] = {"/dev/tty", kOwnTerminal, "/dev/stdin", "/dev/stdout"};
    std::vector<std::unique_ptr<TerminalRun>> runs;
    for (const std::string& name : names) {
        runs.push_back(std::make_unique<TerminalRun>("/q /p", name));
        ASSERT_TRUE(runs.back()->started()) << name;
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        TerminalRun& run = *runs[i];
        SCOPED_TRACE(names[i]);
        // The port behaves as missing: the handshake fails when its budget runs out.
        EXPECT_EQ(run.finish(30), 15) << run.screen() << run.errors();
        EXPECT_NE(run.errors().find("is the terminal fwx runs on"), std::string::npos)
            << run.errors();
        EXPECT_EQ(run.screen().find(std::string(std::begin(WakeSequence), std::end(WakeSequence))),
                  std::string::npos)
            << "the wake sequence reached the screen: " << run.screen();
        EXPECT_TRUE(run.modesKept());
    }
}

// Each signal whose default ends the process, sent during the stream: the port and the
// terminal are put back, and fwx then ends by that signal. All run at once.
TEST(TerminalRestore,
     an_ending_signal_mid_download_puts_back_the_port_and_the_terminal_then_ends_by_it) {
    const int signals[] = {SIGTERM, SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                           SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
    struct Run {
        int signal = 0;
        std::unique_ptr<hostrun::StandaloneModem> modem;
        int port = -1;  // a second hold on the modem's side, to read the port after fwx
        termios portBefore{};
        std::unique_ptr<TerminalRun> run;
    };
    std::vector<Run> runs;
    for (const int signal : signals) {
        Run r;
        r.signal = signal;
        r.modem = std::make_unique<hostrun::StandaloneModem>(
            kQuickModem, "terminal-signal-" + std::to_string(signal), hostrun::Payload::Short);
        ASSERT_FALSE(r.modem->pty.empty());
        r.port = ::open(r.modem->pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(r.port, 0);
        ASSERT_EQ(tcgetattr(r.port, &r.portBefore), 0);
        r.run = std::make_unique<TerminalRun>("/p /b=115200", r.modem->pty);
        ASSERT_TRUE(r.run->started());
        runs.push_back(std::move(r));
    }
    for (Run& r : runs) {
        SCOPED_TRACE(strsignal(r.signal));
        ASSERT_TRUE(r.run->waitFor("Transmitting Modem Code", 30))
            << r.run->screen() << r.run->errors();
        r.run->signal(r.signal);
    }
    for (Run& r : runs) {
        SCOPED_TRACE(strsignal(r.signal));
        EXPECT_EQ(r.run->finish(20), 128 + r.signal) << r.run->screen() << r.run->errors();
        EXPECT_TRUE(r.run->modesKept());
        EXPECT_TRUE(r.run->screenModesReset()) << r.run->screen();
        termios portAfter{};
        ASSERT_EQ(tcgetattr(r.port, &portAfter), 0);
        ::close(r.port);
        // The port runs at 115,200 bit/s during the stream; put back, it has its old rate.
        r.portBefore.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
        EXPECT_TRUE(sameModes(portAfter, r.portBefore))
            << "rate " << cfgetospeed(&portAfter) << " was " << cfgetospeed(&r.portBefore);
    }
}

// A download piped into a reader that has left (redirected, the program's output goes out in
// blocks, the first at the end of this run): fwx is not ended by SIGPIPE but says once that
// its output is lost, and the download completes with the terminal put back.
TEST(TerminalRestore, output_into_a_pipe_that_closes_is_said_once_and_the_download_completes) {
    hostrun::StandaloneModem modem(kQuickModem, "terminal-pipe", hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    fwxtest::ScratchFolder folder("terminal-pipe-status");
    const std::string status = folder.file("status");
    TerminalRun run("/p /b=115200; echo $? > " + status + "; } | true", modem.pty, "{ ");
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.finish(30), 0) << run.screen() << run.errors();
    EXPECT_EQ(hostrun::readFile(status), "0\n") << run.errors();
    const std::string said = run.errors();
    EXPECT_NE(said.find("fwx: standard output: Broken pipe"), std::string::npos) << said;
    EXPECT_EQ(said.find("standard output"), said.rfind("standard output")) << said;
    EXPECT_TRUE(run.modesKept());
    const std::string report = modem.stop();
    EXPECT_NE(report.find("stage 2 flash matched: yes"), std::string::npos) << report;
}

}  // namespace
