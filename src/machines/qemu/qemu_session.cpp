#include "machines/qemu/qemu_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "machines/host/cp437.h"
#include "machines/host/posix/unique_fd.h"
#include "machines/qemu/guest_keys.h"
#include "machines/qemu/qmp_client.h"
#include "machines/qemu/screen_dump.h"

namespace fwxqemu {
namespace {

using Clock = std::chrono::steady_clock;

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd wait{fd, POLLOUT, 0};
            poll(&wait, 1, 100);
        } else {
            return;  // a closed standard output loses the copy, not the run
        }
    }
}

// The terminal on standard input in raw mode for as long as this lives, so that every key
// (Ctrl-C included) is a byte for the guest rather than a signal or a line edit.
class RawInput {
  public:
    RawInput() {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) {
            return;
        }
        termios raw = saved_;
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | ISTRIP | INLCR | IGNCR);
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawInput() {
        if (active_) {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        }
    }
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

  private:
    termios saved_{};
    bool active_ = false;
};

// The guest's VGA text page: 80 by 25 cells of character and attribute.
constexpr unsigned kTextPage = 0xB8000;
constexpr unsigned kColumns = 80;
constexpr unsigned kRows = 25;
constexpr unsigned kTextPageBytes = kColumns * kRows * 2;

// The characters of a text page dump, rows without their trailing blanks, trailing empty
// rows left out.
std::string screenText(const std::string& page) {
    std::string text;
    std::string pendingRows;
    for (size_t row = 0; row < kRows && (row + 1) * kColumns * 2 <= page.size(); ++row) {
        std::string line;
        for (size_t column = 0; column < kColumns; ++column) {
            const auto c = static_cast<uint8_t>(page[(row * kColumns + column) * 2]);
            host::appendCp437AsUtf8(c < 0x20 ? ' ' : c, line);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        pendingRows += line + "\n";
        if (!line.empty()) {
            text += pendingRows;
            pendingRows.clear();
        }
    }
    return text;
}

// The exit code the bare PC's last line gives ("fwx ended with exit code N."), if the screen
// holds it: a boot image's menu entry has no debug console to hand the code on.
std::optional<int> endedWithCode(const std::string& text) {
    const std::string said = "fwx ended with exit code ";
    const size_t at = text.find(said);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    int code = 0;
    size_t digits = 0;
    for (size_t i = at + said.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        code = code * 10 + (text[i] - '0');
        ++digits;
    }
    if (digits == 0 || digits > 3 || code > 255) {
        return std::nullopt;
    }
    return code;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int runSession(const SessionSettings& settings) {
    const QemuPlan& plan = settings.plan;
    host::Diagnostics& diagnostics = *settings.diagnostics;
    if (mkfifo(plan.standardOutput.c_str(), 0600) != 0) {
        const int error = errno;
        diagnostics.say(plan.standardOutput + ": " + std::strerror(error));
        return kExitNoExitCode;
    }
    // Declared first, QEMU is stopped last: on the way out its output finds no reader, so
    // that no write of its own holds it up.
    std::optional<Child> qemu;
    // Our own writer keeps the FIFO from reading as ended before QEMU opens it.
    const host::UniqueFd output(
        open(plan.standardOutput.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    host::UniqueFd ownWriter(open(plan.standardOutput.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!output || !ownWriter) {
        const int error = errno;
        diagnostics.say(plan.standardOutput + ": " + std::strerror(error));
        return kExitNoExitCode;
    }

    // QEMU gets its ends of the boards' and the line reports' sockets; once it has them, ours
    // are closed, so that its end is the only one and our reads see it go.
    std::vector<int> inherited;
    for (const SerialBoard& board : plan.boards) {
        inherited.push_back(board.chardevFd);
    }
    for (const int fd : {plan.lineReportFd, plan.serialTraceFd}) {
        if (fd >= 0) {
            inherited.push_back(fd);
        }
    }
    fwx::Result<Child> started =
        Child::start(qemuArguments(plan), settings.forwardKeys, "", inherited);
    for (BoardRelay* relay : settings.relays) {
        relay->releaseQemuSide();
    }
    if (settings.reports != nullptr) {
        settings.reports->releaseQemuSide();
    }
    if (!started) {
        diagnostics.say("cannot run " + qemuArguments(plan)[0] + ": " + started.failure().message);
        return kExitNoExitCode;
    }
    qemu = started.take();

    const bool stdinIsTerminal = isatty(STDIN_FILENO) != 0;
    std::unique_ptr<RawInput> raw;
    if (settings.forwardKeys && stdinIsTerminal) {
        raw = std::make_unique<RawInput>();
    }
    bool stdinOpen = settings.forwardKeys;
    // A kernel booted straight gets its keys once it has said something, when its keyboard
    // handler is in place: typed earlier they would reach a machine that drops them. A boot
    // image's menu takes its keys from the start.
    bool guestSpoke = !plan.bootImage.empty();
    bool answeringN = false;
    Clock::time_point nextN{};
    constexpr auto kNInterval = std::chrono::milliseconds(250);
    const Clock::time_point qmpDeadline = Clock::now() + std::chrono::seconds(10);

    QmpClient qmp(plan.qmpSocket);
    std::string held;
    bool screenAsked = false;
    const bool drawnScreen = plan.firmware != Firmware::Bios;
    const std::string screenPath = settings.tempDir + "/screen";
    std::string screen;
    // The guest's text page (under a BIOS) or its framebuffer (under UEFI) to `screenPath`.
    auto askForScreen = [&]() {
        screenAsked = true;
        if (drawnScreen) {
            qmp.send(screenDumpCommand(screenPath, "screen"));
        } else {
            qmp.send(memorySaveCommand(kTextPage, kTextPageBytes, screenPath, "screen"));
        }
    };

    // A boot image's run shows only on the guest's screen: it is looked at twice a second,
    // and once it says how the run ended, that is the end.
    const bool peekAtScreen = !plan.bootImage.empty();
    bool peekPending = false;
    Clock::time_point nextPeek = Clock::now();
    constexpr auto kPeekInterval = std::chrono::milliseconds(500);
    auto peek = [&]() {
        peekPending = true;
        nextPeek = Clock::now() + kPeekInterval;
        if (drawnScreen) {
            qmp.send(screenDumpCommand(screenPath, "peek"));
        } else {
            qmp.send(memorySaveCommand(kTextPage, kTextPageBytes, screenPath, "peek"));
        }
    };
    auto readScreen = [&]() {
        std::string page = readWhole(screenPath);
        return drawnScreen ? cellsOfScreenDump(page) : page;
    };

    auto copyOutput = [&]() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(output.get(), buffer, sizeof buffer);
            if (n > 0) {
                guestSpoke = true;
                if (settings.holdOutput) {
                    held.append(buffer, static_cast<size_t>(n));
                } else {
                    writeAll(STDOUT_FILENO, buffer, static_cast<size_t>(n));
                }
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return;
            }
        }
    };

    auto pumpRelays = [&]() {
        for (BoardRelay* relay : settings.relays) {
            relay->pump(Clock::now());
        }
    };

    while (endingSignal() == 0 && !qemu->ended()) {
        if (!qmp.connected() && !qmp.connect() && Clock::now() > qmpDeadline) {
            diagnostics.say("QEMU's control socket never answered");
            qemu->stop();
            break;
        }
        std::vector<pollfd> fds = {
            {output.get(), POLLIN, 0},
            {signalWakeFd(), POLLIN, 0},
            {qmp.fd(), POLLIN, 0},
            {stdinOpen && guestSpoke && qmp.ready() ? STDIN_FILENO : -1, POLLIN, 0}};
        for (BoardRelay* relay : settings.relays) {
            const short events = relay->qemuEvents();
            fds.push_back({events != 0 ? relay->qemuFd() : -1, events, 0});
            fds.push_back({relay->ttyFd(), POLLIN, 0});
        }
        // The exit code's file is looked at often when the screen is to be read after it.
        const bool watchExit = !settings.screenFile.empty() && !screenAsked;
        Clock::time_point wake =
            Clock::now() + (qmp.connected() && !watchExit ? std::chrono::milliseconds(1000)
                                                          : std::chrono::milliseconds(20));
        if (answeringN) {
            wake = std::min(wake, nextN);
        }
        if (peekAtScreen && !screenAsked) {
            wake = std::min(wake, nextPeek);
        }
        for (BoardRelay* relay : settings.relays) {
            wake = std::min(wake, relay->nextDue());
        }
        // To the microsecond: the relays put characters on the line a character time apart.
        const auto timeout = std::max(Clock::duration::zero(), wake - Clock::now());
        const auto seconds = std::chrono::floor<std::chrono::seconds>(timeout);
        const timespec waitFor{
            static_cast<time_t>(seconds.count()),
            static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
        ppoll(fds.data(), fds.size(), &waitFor, nullptr);
        char drain[64];
        while (read(signalWakeFd(), drain, sizeof drain) > 0) {
        }
        pumpRelays();
        copyOutput();
        if ((fds[3].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buffer[256];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0) {
                for (const KeyChord& chord :
                     chordsForInput(std::string(buffer, static_cast<size_t>(n)))) {
                    qmp.send(sendKeyCommand(chord));
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                stdinOpen = false;
                answeringN = true;
                nextN = Clock::now();
            }
        }
        if (answeringN && qmp.ready() && Clock::now() >= nextN) {
            qmp.send(sendKeyCommand({"n"}));
            nextN = Clock::now() + kNInterval;
        }
        if (peekAtScreen && !screenAsked && !peekPending && qmp.ready() &&
            Clock::now() >= nextPeek) {
            peek();
        }
        if (watchExit && qmp.ready() && !readWhole(plan.exitCode).empty()) {
            // The guest has given its exit code and waits for a key: its screen, then quit.
            askForScreen();
        }
        std::vector<QmpMessage> messages;
        if (!qmp.receive(messages)) {
            continue;  // QEMU closed its socket: it is ending
        }
        for (const QmpMessage& message : messages) {
            if (!screenAsked && message.event == "SHUTDOWN") {
                // The guest stopped without an exit code: keep its last screen, then quit.
                askForScreen();
            } else if (peekPending && message.event.empty() && message.id == "peek") {
                peekPending = false;
                std::string page = readScreen();
                if (!screenAsked && endedWithCode(screenText(page))) {
                    // The run has ended and the guest waits for a key: its screen, then quit.
                    screenAsked = true;
                    screen = std::move(page);
                    if (!settings.screenFile.empty()) {
                        std::ofstream(settings.screenFile, std::ios::binary) << screenText(screen);
                    }
                    qmp.send(quitCommand());
                }
            } else if (screenAsked && message.event.empty() && message.id == "screen") {
                screen = readScreen();
                if (!settings.screenFile.empty()) {
                    std::ofstream(settings.screenFile, std::ios::binary) << screenText(screen);
                }
                qmp.send(quitCommand());
            }
        }
    }
    raw.reset();
    if (endingSignal() != 0) {
        return kExitNoExitCode;
    }
    // QEMU has ended: what it wrote is all in the FIFO, and what the guest sent last (a
    // refusal byte just before the exit) still goes out on the line.
    const Clock::time_point drainLimit = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        bool ended = true;
        Clock::time_point due = Clock::now() + std::chrono::milliseconds(1);
        for (BoardRelay* relay : settings.relays) {
            relay->pump(Clock::now());
            ended = ended && relay->ended();
            due = std::min(due, relay->nextDue());
        }
        if (ended || Clock::now() > drainLimit) {
            break;
        }
        std::this_thread::sleep_until(std::min(due, drainLimit));
    }
    ownWriter.reset();  // QEMU's end of the FIFO is closed: what is left reads to its end
    copyOutput();
    if (!held.empty()) {
        writeAll(STDOUT_FILENO, held.data(), held.size());
    }
    const std::string code = readWhole(plan.exitCode);
    if (!code.empty()) {
        return static_cast<uint8_t>(code.back());
    }
    if (const std::optional<int> shown = endedWithCode(screenText(screen))) {
        // A boot image's run: what the program said is on its screen, which goes out as its
        // standard output when nobody saw it, and its last line gives the exit code.
        if (plan.display == "none") {
            const std::string text = screenText(screen);
            writeAll(STDOUT_FILENO, text.data(), text.size());
        }
        return *shown;
    }
    if (!screen.empty()) {
        std::string text = screenText(screen);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();  // the line ends as every line said does
        }
        diagnostics.say("the machine stopped without an exit code; its screen:" +
                        (text.empty() ? "" : "\n" + text));
    } else {
        diagnostics.say("QEMU ended without an exit code from the machine");
    }
    return kExitNoExitCode;
}

}  // namespace fwxqemu
