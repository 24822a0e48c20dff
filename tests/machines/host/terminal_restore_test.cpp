// The real executable in a terminal of the test's own (a pty whose slave is its controlling
// terminal, with fwx as the foreground job, as a shell would start it), downloading over a
// second pty from the standalone modem: what the terminal looks like after the run, and what
// keys and signals during the download do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "machines/host/posix/unique_fd.h"
#include "protocol/protocol.h"
#include "support/child_process.h"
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
        master_.reset(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        char name[128] = {};
        if (!master_ || grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0 ||
            ptsname_r(master_.get(), name, sizeof name) != 0) {
            return;
        }
        // The test keeps the slave open, to read its modes after the run.
        slave_.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!slave_ || tcgetattr(slave_.get(), &before_) != 0) {
            return;
        }
        int pidPipe[2];
        if (pipe2(pidPipe, O_CLOEXEC) != 0) {
            return;
        }
        const host::UniqueFd pidRead(pidPipe[0]);
        host::UniqueFd pidWrite(pidPipe[1]);
        errPath_ = folder_.file("err");
        const std::string command =
            prefix + hostrun::fwxPath(hostrun::Payload::Short) + " " + arguments;
        const std::string port = modemPty == kOwnTerminal ? name : modemPty;
        leader_ = std::make_unique<fwxtest::ChildProcess>(
            fwxtest::Command([&] { return runJob(command, port, errPath_); })
                .controllingTerminal(slave_.get())
                .descriptor(STDIN_FILENO, slave_.get())
                .descriptor(STDOUT_FILENO, pidWrite.get()));
        pidWrite.reset();
        pid_t started = -1;
        if (read(pidRead.get(), &started, sizeof started) == sizeof started) {
            job_ = started;
        }
    }
    ~TerminalRun() {
        if (leader_ && job_ > 0) {
            kill(job_, SIGKILL);
            leader_->wait(std::chrono::seconds(5));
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
        EXPECT_EQ(write(master_.get(), keys.data(), keys.size()),
                  static_cast<ssize_t>(keys.size()));
    }
    void signal(int number) { kill(job_, number); }

    // Reads the terminal until fwx has ended; its exit code, 128 + the signal that ended it,
    // kStoppedCode when it was stopped, or -1 when it did not end within `seconds`.
    int finish(double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (leader_->running()) {
            if (Clock::now() > until) {
                return -1;
            }
            pump(50);
        }
        while (pump(0)) {
        }
        const fwxtest::Ending ending = leader_->ending().value_or(fwxtest::Ending{});
        return ending.exited() ? ending.code() : -1;
    }

    const std::string& screen() const { return screen_; }
    std::string errors() const { return hostrun::readFile(errPath_); }
    // The terminal's modes now are those it had before the run.
    bool modesKept() const {
        termios now{};
        return tcgetattr(slave_.get(), &now) == 0 && sameModes(now, before_);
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
    // The child: a session of its own on the terminal (its standard input), with `command` as
    // its foreground job in a process group of its own, so that a stop signal would stop it as in
    // a shell. It says the job's process on standard output and ends as a shell would.
    static int runJob(const std::string& command, const std::string& modemPty,
                      const std::string& errPath) {
        // fwx starts with every signal at its default disposition and none blocked, as from
        // a shell; a harness that ignores SIGPIPE would hide what a pipe does.
        fwxtest::ChildProcess job(fwxtest::Command("/bin/sh", {"-c", command})
                                      .name("sh")
                                      .set("FWX_COM2", modemPty)
                                      .set("FWX_ALLOW_TEST_IMAGE", "1")
                                      .set("LANG", "C.UTF-8")
                                      .descriptor(STDIN_FILENO, STDIN_FILENO)
                                      .descriptor(STDOUT_FILENO, STDIN_FILENO)
                                      .file(STDERR_FILENO, errPath)
                                      .foregroundOf(STDIN_FILENO));
        const pid_t pid = job.pid();
        if (write(STDOUT_FILENO, &pid, sizeof pid) != sizeof pid) {
            return 125;
        }
        const fwxtest::Ending ending = job.waitForEndOrStop();
        if (ending.stopSignal() != 0) {
            return kStoppedCode;
        }
        return ending.exited() ? ending.code() : 128 + ending.signal();
    }

    // Reads what the terminal shows, waiting up to `timeoutMs`. False when nothing came.
    bool pump(int timeoutMs) {
        pollfd wanted{master_.get(), POLLIN, 0};
        if (poll(&wanted, 1, timeoutMs) <= 0) {
            return timeoutMs > 0;
        }
        char buffer[4096];
        const ssize_t got = read(master_.get(), buffer, sizeof buffer);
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

    host::UniqueFd master_;
    host::UniqueFd slave_;
    termios before_{};
    std::unique_ptr<fwxtest::ChildProcess> leader_;  // the session's leader, fwx's parent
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
    modem.process.signal(SIGKILL);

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
