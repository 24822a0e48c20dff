#include "machines/host/posix/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machines/firmware/text_attribute.h"
#include "machines/host/posix/host_signals.h"
#include "machines/pc/keyboard.h"
#include "platform/text_codes.h"

namespace host {
namespace {

// What the terminal looked like before the run, kept where a signal handler can reach it.
// Only async-signal-safe calls touch it from the handlers.
struct SavedTerminal {
    termios modes{};
    volatile sig_atomic_t saved = 0;
    int keyboardFd = STDIN_FILENO;
    int screenFd = -1;
    // The terminal's own colours and a visible cursor, from its terminfo entry.
    char screenReset[128] = {};
    size_t screenResetLength = 0;
};
SavedTerminal savedTerminal;

// Every signal whose default action ends the process and that comes from outside it. (A
// write to a closed pipe or past the file size limit is an error of that write instead: the
// host ignores SIGPIPE and SIGXFSZ for the run.)
constexpr int kEndSignals[] = {SIGTERM,   SIGINT,  SIGHUP, SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                               SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSTKFLT, SIGXCPU};
struct sigaction previousActions[sizeof(kEndSignals) / sizeof(kEndSignals[0])];
bool endHandlersInstalled = false;

// Writes the whole of `data`; false when the descriptor refused it (what is left is lost).
bool writeAll(int fd, const char* data, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, data, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// Puts the terminal back as the run found it. Safe in a signal handler.
void restoreTerminal() {
    if (savedTerminal.saved != 0) {
        tcsetattr(savedTerminal.keyboardFd, TCSAFLUSH, &savedTerminal.modes);
        savedTerminal.saved = 0;
    }
}

void restoreScreenModes() {
    if (savedTerminal.screenFd >= 0) {
        writeAll(savedTerminal.screenFd, savedTerminal.screenReset,
                 savedTerminal.screenResetLength);
    }
}

// A signal that ends the run: the serial ports first (the modem must not be left at a rate or
// in a mode the next run does not expect), then the terminal, then the process ends with the
// same signal. Everything here is async-signal-safe: tcsetattr, ioctl, write, signal, raise.
void endSignalHandler(int signal) {
    restorePortsForSignal();
    restoreTerminal();
    restoreScreenModes();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void installEndSignalHandlers() {
    if (endHandlersInstalled) {
        return;
    }
    endHandlersInstalled = true;
    struct sigaction action {};
    action.sa_handler = endSignalHandler;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof(kEndSignals) / sizeof(kEndSignals[0]); ++i) {
        sigaction(kEndSignals[i], &action, &previousActions[i]);
    }
}

void removeEndSignalHandlers() {
    if (!endHandlersInstalled) {
        return;
    }
    endHandlersInstalled = false;
    for (size_t i = 0; i < sizeof(kEndSignals) / sizeof(kEndSignals[0]); ++i) {
        sigaction(kEndSignals[i], &previousActions[i], nullptr);
    }
}

void restoreAtExit() {
    restoreTerminal();
}

using control::kBackspace;
using control::kBell;
using control::kCarriageReturn;
using control::kLineFeed;
using firmware::kNormalAttribute;
constexpr uint8_t kRows = 25;

}  // namespace

TerminalConsole::TerminalConsole(Diagnostics& diagnostics)
    : diagnostics_(diagnostics),
      stdinIsTerminal_(isatty(STDIN_FILENO) == 1),
      stdoutIsTerminal_(isatty(STDOUT_FILENO) == 1),
      charset_(TerminalCharset::localeCodeset()) {
    if (stdoutIsTerminal_) {
        screenFd_ = STDOUT_FILENO;
    } else {
        ownScreen_.reset(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC));
        screenFd_ = ownScreen_.get();
    }
    if (screenFd_ >= 0) {
        caps_ = TerminalCapabilities::forTerminal(screenFd_);
    }
}

TerminalConsole::~TerminalConsole() {
    stop();
}

pc::Keystroke TerminalConsole::keystrokeFor(uint8_t byte) {
    if (byte == 0x03) {
        return pc::Keystroke::ctrlC();
    }
    if (byte == '\r' || byte == '\n') {
        return pc::Keystroke::enter();
    }
    return pc::Keystroke::ofChar(byte);
}

void TerminalConsole::start(pc::Machine& machine) {
    machine_ = &machine;
    started_ = true;
    savedTerminal.screenFd = screenFd_;
    const std::string reset = caps_.normal();
    savedTerminal.screenResetLength = std::min(reset.size(), sizeof savedTerminal.screenReset);
    std::memcpy(savedTerminal.screenReset, reset.data(), savedTerminal.screenResetLength);
    if (stdinIsTerminal_ && tcgetattr(STDIN_FILENO, &savedTerminal.modes) == 0) {
        savedTerminal.keyboardFd = STDIN_FILENO;
        savedTerminal.saved = 1;
        termios raw = savedTerminal.modes;
        // Keys one at a time, unseen; Ctrl-C and its kin are keys for the program, not
        // signals for the process.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        static bool exitHookInstalled = false;
        if (!exitHookInstalled) {
            std::atexit(restoreAtExit);
            exitHookInstalled = true;
        }
        installEndSignalHandlers();
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    }
    // Without a terminal to restore the handlers are still needed: a port opened later must
    // be put back before a signal ends the run.
    installEndSignalHandlers();
    HostRealTime::of(machine).add(this);
}

void TerminalConsole::stop() {
    if (!started_) {
        return;
    }
    started_ = false;
    if (machine_ != nullptr) {
        HostRealTime::of(*machine_).remove(this);
    }
    if (shownAttribute_ != kNormalAttribute || cursorHidden_) {
        restoreScreenModes();
        shownAttribute_ = kNormalAttribute;
        cursorHidden_ = false;
    }
    restoreTerminal();
    removeEndSignalHandlers();
    savedTerminal.screenFd = -1;
}

void TerminalConsole::writeOut(const char* data, size_t count) {
    if (stdoutFailed_) {
        return;
    }
    if (!writeAll(STDOUT_FILENO, data, count)) {
        // A reader that went away (a pipe into head) or a full or limited file: the run goes
        // on, as the program cannot tell, and only its output is lost.
        stdoutFailed_ = true;
        diagnostics_.say(std::string("standard output: ") + std::strerror(errno) +
                         "; the program's output from here on is lost");
    }
}

void TerminalConsole::writeStdout(const uint8_t* bytes, size_t count) {
    if (!stdoutIsTerminal_) {
        writeOut(reinterpret_cast<const char*>(bytes), count);
        return;
    }
    useAttribute(kNormalAttribute);
    std::string text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        charset_.appendText(bytes[i], text);
        trackPlain(bytes[i]);
    }
    writeOut(text.data(), text.size());
}

void TerminalConsole::screenText(const std::string& text) {
    if (screenFd_ >= 0 && !text.empty()) {
        writeAll(screenFd_, text.data(), text.size());
    }
}

void TerminalConsole::useAttribute(uint8_t attribute) {
    if (attribute != shownAttribute_) {
        screenText(caps_.attribute(attribute));
        shownAttribute_ = attribute;
    }
}

void TerminalConsole::trackPlain(uint8_t character) {
    switch (character) {
        case kCarriageReturn:
            plainColumn_ = 1;
            break;
        case kLineFeed:
            plainColumn_ = 1;  // the terminal's newline also returns the carriage
            plainRow_ = std::min<uint8_t>(static_cast<uint8_t>(plainRow_ + 1), kRows);
            break;
        case kBackspace:
            plainColumn_ = std::max<uint8_t>(static_cast<uint8_t>(plainColumn_ - 1), 1);
            break;
        case kBell:
            break;
        default:
            ++plainColumn_;
            break;
    }
}

void TerminalConsole::movePlain(uint8_t column, uint8_t row) {
    std::string text;
    if (row > plainRow_) {
        text.append(row - plainRow_, '\n');
        plainColumn_ = 1;
    } else if (row < plainRow_ || column < plainColumn_) {
        // Text cannot go back: what comes next starts a line of its own.
        text.push_back('\n');
        plainColumn_ = 1;
    }
    if (column > plainColumn_) {
        text.append(column - plainColumn_, ' ');
    }
    plainColumn_ = column;
    plainRow_ = row;
    screenText(text);
}

void TerminalConsole::screenCharacter(uint8_t character, uint8_t attribute) {
    useAttribute(attribute);
    std::string text;
    charset_.appendGlyph(character, text);
    ++plainColumn_;
    screenText(text);
}

void TerminalConsole::screenClear(uint8_t attribute) {
    useAttribute(attribute);
    if (caps_.addressable()) {
        screenText(caps_.clear());
        return;
    }
    // A plain terminal keeps what it showed: the cleared screen starts on a line of its own.
    if (plainColumn_ != 1) {
        screenText("\n");
    }
    plainColumn_ = 1;
    plainRow_ = 1;
}

void TerminalConsole::screenCursor(uint8_t column, uint8_t row) {
    if (caps_.addressable()) {
        screenText(caps_.cursorTo(column, row));
    } else {
        movePlain(column, row);
    }
}

void TerminalConsole::screenCursorShape(bool visible) {
    cursorHidden_ = !visible;
    screenText(caps_.cursorVisible(visible));
}

void TerminalConsole::screenRestoreMode() {
    screenText(caps_.normal());
    shownAttribute_ = kNormalAttribute;
    cursorHidden_ = false;
}

bool TerminalConsole::readKeys(pc::Machine& machine, int timeoutMs) {
    if (stdinEnded_) {
        return false;
    }
    pollfd wanted{STDIN_FILENO, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&wanted, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        return true;
    }
    uint8_t buffer[64];
    ssize_t got = 0;
    do {
        got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // The end of standard input, or an error that will not go away: no key will come.
        stdinEnded_ = true;
        return false;
    }
    for (ssize_t i = 0; i < got; ++i) {
        machine.keyboard().press(keystrokeFor(buffer[i]));
    }
    return true;
}

void TerminalConsole::pollKeys(pc::Machine& machine) {
    readKeys(machine, 0);
}

void TerminalConsole::waitForKey(pc::Machine& machine) {
    // A bounded wait: the machine keeps its clock and its events going between two calls.
    constexpr int kWaitSliceMs = 50;
    if (!readKeys(machine, kWaitSliceMs)) {
        madeUp_.press(machine);
    }
}

HostHandle TerminalConsole::hostHandle() const {
    return STDIN_FILENO;
}

uint8_t TerminalConsole::hostInterest() const {
    return stdinEnded_ ? 0 : interest::kRead;
}

void TerminalConsole::hostReady(uint8_t ready) {
    constexpr uint8_t kInput = readiness::kReadable | readiness::kHungUp | readiness::kFailed;
    if ((ready & kInput) != 0 && machine_ != nullptr) {
        readKeys(*machine_, 0);
    }
}

}  // namespace host
