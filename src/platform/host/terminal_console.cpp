#include "platform/host/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/host/cp437.h"
#include "platform/host/host_signals.h"
#include "platform/pc/keyboard.h"

namespace host {
namespace {

// What the terminal looked like before the run, kept where a signal handler can reach it.
// Only async-signal-safe calls touch it from the handlers.
struct SavedTerminal {
    termios modes{};
    volatile sig_atomic_t saved = 0;
    int keyboardFd = STDIN_FILENO;
    int screenFd = -1;
};
SavedTerminal savedTerminal;

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
struct sigaction previousActions[sizeof(kEndSignals) / sizeof(kEndSignals[0])];
bool endHandlersInstalled = false;

// Normal colours and a visible cursor.
constexpr char kScreenReset[] = "\x1b[0m\x1b[?25h";

void writeAll(int fd, const char* data, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, data, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        count -= static_cast<size_t>(written);
    }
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
        writeAll(savedTerminal.screenFd, kScreenReset, sizeof(kScreenReset) - 1);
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

// PC colour numbers (blue is 1, red is 4) in the ANSI order (red is 1, blue is 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TerminalConsole::TerminalConsole()
    : stdinIsTerminal_(isatty(STDIN_FILENO) == 1),
      stdoutIsTerminal_(isatty(STDOUT_FILENO) == 1),
      utf8_(localeIsUtf8()) {
    if (stdoutIsTerminal_) {
        screenFd_ = STDOUT_FILENO;
    } else {
        screenFd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        ownsScreenFd_ = screenFd_ >= 0;
    }
}

TerminalConsole::~TerminalConsole() {
    stop();
    if (ownsScreenFd_) {
        ::close(screenFd_);
    }
}

bool TerminalConsole::localeIsUtf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string lower;
        for (const char* c = value; *c != '\0'; ++c) {
            lower.push_back(static_cast<char>((*c >= 'A' && *c <= 'Z') ? *c - 'A' + 'a' : *c));
        }
        return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
    }
    return false;
}

std::string TerminalConsole::sgrFor(uint8_t attribute) {
    if (attribute == 0x07) {
        return "\x1b[0m";
    }
    const int foreground = attribute & 0x07;
    const bool bright = (attribute & 0x08) != 0;
    const int background = (attribute >> 4) & 0x07;
    const bool blink = (attribute & 0x80) != 0;
    std::string sgr = "\x1b[0;";
    if (blink) {
        sgr += "5;";
    }
    sgr += std::to_string((bright ? 90 : 30) + kAnsiColour[foreground]);
    sgr += ';';
    sgr += std::to_string(40 + kAnsiColour[background]);
    sgr += 'm';
    return sgr;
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
    if (shownAttribute_ != 0x07 || cursorHidden_) {
        restoreScreenModes();
        shownAttribute_ = 0x07;
        cursorHidden_ = false;
    }
    restoreTerminal();
    removeEndSignalHandlers();
    savedTerminal.screenFd = -1;
}

void TerminalConsole::writeStdout(const uint8_t* bytes, size_t count) {
    if (!stdoutIsTerminal_) {
        writeAll(STDOUT_FILENO, reinterpret_cast<const char*>(bytes), count);
        return;
    }
    useAttribute(0x07);
    std::string text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (utf8_) {
            appendCp437AsUtf8(bytes[i], text);
        } else {
            text.push_back(static_cast<char>(bytes[i]));
        }
    }
    writeAll(STDOUT_FILENO, text.data(), text.size());
}

void TerminalConsole::screenText(const std::string& text) {
    if (screenFd_ >= 0) {
        writeAll(screenFd_, text.data(), text.size());
    }
}

void TerminalConsole::useAttribute(uint8_t attribute) {
    if (attribute != shownAttribute_) {
        screenText(sgrFor(attribute));
        shownAttribute_ = attribute;
    }
}

void TerminalConsole::screenCharacter(uint8_t character, uint8_t attribute) {
    useAttribute(attribute);
    std::string text;
    if (utf8_) {
        appendCp437AsUtf8(character, text);
    } else {
        text.push_back(static_cast<char>(character));
    }
    screenText(text);
}

void TerminalConsole::screenClear(uint8_t attribute) {
    useAttribute(attribute);
    screenText("\x1b[2J\x1b[H");
}

void TerminalConsole::screenCursor(uint8_t column, uint8_t row) {
    screenText("\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H');
}

void TerminalConsole::screenCursorShape(bool visible) {
    cursorHidden_ = !visible;
    screenText(visible ? "\x1b[?25h" : "\x1b[?25l");
}

void TerminalConsole::screenRestoreMode() {
    screenText(kScreenReset);
    shownAttribute_ = 0x07;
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

int TerminalConsole::hostFd() const {
    return STDIN_FILENO;
}

short TerminalConsole::hostEvents() const {
    return stdinEnded_ ? 0 : POLLIN;
}

void TerminalConsole::hostReady(short revents) {
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && machine_ != nullptr) {
        readKeys(*machine_, 0);
    }
}

}  // namespace host
