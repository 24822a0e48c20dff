#include "station/posix/terminal_setup.h"

#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "station/posix/write_all.h"
#include "station/terminal_view.h"

namespace station {
namespace {

// A capability's string, empty when the entry has none.
std::string capability(const char* name) {
    // terminfo's interface takes the name as char*, and never writes to it.
    const char* value =
        ::tigetstr(const_cast<char*>(name));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    // (char*)-1 is terminfo's answer for a name that is no string capability.
    if (value == nullptr ||
        value == reinterpret_cast<const char*>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        return "";
    }
    return value;
}

}  // namespace

std::unique_ptr<StationDisplay> makeTerminalView() {
    if (::isatty(STDOUT_FILENO) == 0) {
        return nullptr;
    }
    int error = 0;
    if (::setupterm(nullptr, STDOUT_FILENO, &error) != 0) {
        return nullptr;
    }
    const std::string cup = capability("cup");
    if (cup.empty()) {
        return nullptr;
    }
    TerminalControls controls;
    controls.moveTo = [cup](int row, int column) {
        const char* moved = ::tiparm(cup.c_str(), row, column);
        return moved != nullptr ? std::string(moved) : std::string();
    };
    controls.clearToEnd = capability("el");
    controls.clearScreen = capability("clear");
    controls.enter = capability("smcup");
    controls.leave = capability("rmcup");
    controls.hideCursor = capability("civis");
    controls.showCursor = capability("cnorm");
    auto size = []() {
        winsize window{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 &&
            window.ws_row > 0) {
            return std::pair<int, int>(window.ws_col, window.ws_row);
        }
        // (term.h takes the capabilities' own names, columns and lines, as macros.)
        const int wide = ::tigetnum(const_cast<char*>("cols"));   // NOLINT
        const int high = ::tigetnum(const_cast<char*>("lines"));  // NOLINT
        return std::pair<int, int>(wide > 0 ? wide : 80, high > 0 ? high : 24);
    };
    std::function<void()> restore;
    termios saved{};
    if (::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        restore = [saved]() { ::tcsetattr(STDIN_FILENO, TCSANOW, &saved); };
    }
    return std::make_unique<TerminalView>(
        controls, [](const std::string& text) { writeAll(STDOUT_FILENO, text); }, size, restore);
}

}  // namespace station
