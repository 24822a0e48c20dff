/*
 * Lets the shared TerminalView draw on a Windows console. makeConsoleView turns on virtual
 * terminal processing, then hands over the escape sequences with callbacks that write text,
 * measure the window and put the console's modes back. If the output mode cannot be read or set,
 * it returns null with the input mode untouched.
 */
#include "station/windows/console_view.h"

#include <windows.h>

#include <string>

#include "station/terminal_view.h"

namespace station {
namespace {

void writeAll(const std::string& text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD wrote = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

}  // namespace

std::pair<int, int> consoleSize() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return {0, 0};
    }
    // The window's edges are both inside it, hence the + 1: Left 0 and Right 79 make 80 columns.
    return {info.srWindow.Right - info.srWindow.Left + 1,
            info.srWindow.Bottom - info.srWindow.Top + 1};
}

std::unique_ptr<StationDisplay> makeConsoleView() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode) ||
        !SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        return nullptr;
    }
    TerminalControls controls;
    // Takes positions counted from 0, while the sequence counts from 1: row 0, column 4 gives
    // "1;5".
    controls.moveTo = [](int row, int column) {
        return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    };
    controls.clearToEnd = "\x1b[K";
    controls.clearScreen = "\x1b[2J\x1b[H";
    controls.enter = "\x1b[?1049h";
    controls.leave = "\x1b[?1049l";
    controls.hideCursor = "\x1b[?25l";
    controls.showCursor = "\x1b[?25h";
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD inMode = 0;
    // Redirected input has no console mode, so it is then neither changed here nor restored.
    const bool console = GetConsoleMode(in, &inMode) != 0;
    if (console) {
        SetConsoleMode(in, inMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    auto restore = [out, mode, in, inMode, console]() {
        SetConsoleMode(out, mode);
        if (console) {
            SetConsoleMode(in, inMode);
        }
    };
    auto size = []() {
        const std::pair<int, int> window = consoleSize();
        return window.first > 0 ? window : std::pair<int, int>(80, 25);
    };
    return std::make_unique<TerminalView>(controls, writeAll, size, restore);
}

}  // namespace station
