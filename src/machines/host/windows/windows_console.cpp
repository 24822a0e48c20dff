/*
 * Carries keys from standard input to the machine's keyboard, and the machine's text and screen
 * changes to the Windows console. start saves the console's modes, turns its input raw and joins
 * the real-time wait; stop undoes this in reverse order, and the saved modes also go back at exit
 * or when the console closes. Keys come from console records or, for a pipe or file, from
 * StreamKeys, while control events are counted on another thread and pressed by the next readKeys.
 * Screen changes go out as virtual terminal sequences where the console takes them, else as
 * console API calls.
 */
#include "machines/host/windows/windows_console.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "machines/firmware/text_attribute.h"
#include "machines/host/windows/console_text.h"
#include "machines/host/windows/port_restore.h"
#include "machines/host/windows/system_error.h"
#include "machines/host/windows/windows_real_time.h"
#include "machines/pc/keyboard.h"

namespace host {
namespace {

// What the console looked like before the run, kept where the control handler (which runs on
// a thread of its own) and the exit hook can reach it.
struct SavedConsole {
    HANDLE input = nullptr;
    DWORD inputMode = 0;
    // Set after the handle and mode are stored, so that a thread that sees it true finds both
    // filled in.
    std::atomic<bool> inputSaved{false};
    HANDLE screen = nullptr;
    DWORD screenMode = 0;
    std::atomic<bool> screenSaved{false};
};
SavedConsole savedConsole;

// Control events that stand for keys, counted by the handler and pressed by the run.
std::atomic<uint32_t> ctrlBreaks{0};
std::atomic<uint32_t> ctrlCs{0};

void restoreConsole() {
    // The exchange lets one caller alone put the mode back: stop, the exit hook and the control
    // handler can all come here, even at the same moment.
    if (savedConsole.inputSaved.exchange(false)) {
        SetConsoleMode(savedConsole.input, savedConsole.inputMode);
    }
    if (savedConsole.screenSaved.exchange(false)) {
        SetConsoleMode(savedConsole.screen, savedConsole.screenMode);
    }
}

// Runs on a thread the system starts, so it only counts the key events and leaves the keyboard to
// the run's thread. TRUE ends the handling there; without it the default handler would end the
// process.
BOOL WINAPI controlHandler(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            ctrlCs.fetch_add(1);
            return TRUE;
        case CTRL_BREAK_EVENT:
            ctrlBreaks.fetch_add(1);
            return TRUE;
        default:
            // The console is closing, or the session ending: the process ends after this,
            // the serial ports put back first, then the console.
            restorePortsForExit();
            restoreConsole();
            return FALSE;
    }
}

// GetConsoleMode fails on files, pipes and the NUL device, which a check of the file type alone
// would not tell from a console: NUL is a character device too.
bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool writeAll(HANDLE handle, const char* data, size_t count) {
    while (count > 0) {
        DWORD written = 0;
        // Pieces of at most 1 MiB keep the count within a DWORD: 2,500,000 bytes are asked for as
        // 1,048,576, then 1,048,576, then 402,848. A pipe may take less than asked, so the loop
        // moves on by what was written, and a write of nothing counts as failure rather than
        // looping for ever.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count, 1U << 20));
        if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        count -= written;
    }
    return true;
}

}  // namespace

WindowsConsole::WindowsConsole(Diagnostics& diagnostics)
    : diagnostics_(diagnostics),
      input_(GetStdHandle(STD_INPUT_HANDLE)),
      output_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    stdinIsConsole_ = isConsole(input_);
    stdoutIsConsole_ = isConsole(output_);
    const DWORD inputType = input_ != nullptr && input_ != INVALID_HANDLE_VALUE
                                ? GetFileType(input_)
                                : FILE_TYPE_UNKNOWN;
    // With no usable handle the input counts as ended from the start, and no reading thread is
    // made.
    stdinEnded_ = !stdinIsConsole_ && inputType == FILE_TYPE_UNKNOWN;
    if (!stdinIsConsole_ && !stdinEnded_) {
        streamKeys_ = std::make_unique<StreamKeys>(input_);
    }
    if (stdoutIsConsole_) {
        screen_ = output_;
    } else {
        // With standard output redirected, CONOUT$ still reaches the console's screen. ownScreen_
        // closes this handle, while the standard handles are only borrowed. Without a console
        // screen_ is null, and the screen methods send nothing.
        ownScreen_.reset(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                     nullptr));
        screen_ = isConsole(ownScreen_.get()) ? ownScreen_.get() : nullptr;
    }
    const char* noColour = std::getenv("NO_COLOR");
    colours_ = noColour == nullptr || *noColour == '\0';
}

WindowsConsole::~WindowsConsole() {
    // The real-time wait holds a plain pointer to this object, which must be taken back before the
    // object goes.
    stop();
}

void WindowsConsole::start(pc::Machine& machine) {
    machine_ = &machine;
    started_ = true;
    // An exit hook cannot be taken back, so it is registered once for the process however often
    // start runs.
    static bool hooksInstalled = false;
    if (!hooksInstalled) {
        std::atexit(restoreConsole);
        hooksInstalled = true;
    }
    SetConsoleCtrlHandler(controlHandler, TRUE);
    ctrlCs = 0;
    ctrlBreaks = 0;
    if (stdinIsConsole_ && GetConsoleMode(input_, &savedConsole.inputMode)) {
        savedConsole.input = input_;
        savedConsole.inputSaved = true;
        // Keys one at a time, unseen; Ctrl-C is a key for the program, not an event.
        DWORD raw = savedConsole.inputMode;
        raw &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                   ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT);
        SetConsoleMode(input_, raw);
        // Keys typed into the console before this point are thrown away.
        FlushConsoleInputBuffer(input_);
    }
    if (screen_ != nullptr && GetConsoleMode(screen_, &savedConsole.screenMode)) {
        savedConsole.screen = screen_;
        savedConsole.screenSaved = true;
        // A console that does not know virtual terminal sequences refuses the mode and keeps its
        // old one; vt_ is then false and the drawing goes through the API.
        vt_ = SetConsoleMode(screen_, savedConsole.screenMode | ENABLE_PROCESSED_OUTPUT |
                                          ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (GetConsoleScreenBufferInfo(screen_, &info)) {
            normalAttribute_ = info.wAttributes;
        }
        GetConsoleCursorInfo(screen_, &normalCursor_);
    }
    // Comes last, because hostReady may be called from here on and needs the raw mode and machine_
    // in place.
    WindowsRealTime::of(machine).add(this);
}

void WindowsConsole::stop() {
    if (!started_) {
        return;
    }
    started_ = false;
    if (machine_ != nullptr) {
        WindowsRealTime::of(*machine_).remove(this);
    }
    // An attribute of -1 means none is in force, so a screen whose colours and cursor were left
    // alone gets no sequence. This must come before restoreConsole, which may turn off the mode
    // that makes the console obey sequences.
    if ((shownAttribute_ >= 0 && shownAttribute_ != firmware::kNormalAttribute) || cursorHidden_) {
        screenRestoreMode();
    }
    restoreConsole();
    SetConsoleCtrlHandler(controlHandler, FALSE);
}

void WindowsConsole::writeStdout(const uint8_t* bytes, size_t count) {
    if (stdoutFailed_) {
        return;
    }
    bool written = true;
    if (stdoutIsConsole_) {
        // The program's text in the normal colours; the cursor stays as the program set it.
        useAttribute(firmware::kNormalAttribute);
        std::wstring text;
        text.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            appendTextUtf16(bytes[i], text);
        }
        DWORD done = 0;
        written = WriteConsoleW(output_, text.data(), static_cast<DWORD>(text.size()), &done,
                                nullptr) != 0;
    } else {
        // Redirected output gets the program's bytes unchanged, with no turning into glyphs.
        written = writeAll(output_, reinterpret_cast<const char*>(bytes), count);
    }
    if (!written) {
        // A reader that went away or a full disk: the run goes on, and only its output is lost.
        stdoutFailed_ = true;
        diagnostics_.say("standard output: " + systemErrorText(GetLastError()) +
                         "; the program's output from here on is lost");
    }
}

void WindowsConsole::writeScreen(const std::wstring& text) {
    if (screen_ != nullptr && !text.empty()) {
        DWORD done = 0;
        WriteConsoleW(screen_, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
    }
}

void WindowsConsole::writeScreenVt(const std::string& sequence) {
    // Widening byte by byte is enough because the sequences are plain ASCII.
    writeScreen(std::wstring(sequence.begin(), sequence.end()));
}

void WindowsConsole::useAttribute(uint8_t attribute) {
    // A run of characters in one colour sends the attribute once. shownAttribute_ must therefore
    // match the console, and screenRestoreMode sets it to -1, which no attribute byte equals, so
    // that the next one is sent again.
    if (!colours_ || screen_ == nullptr || attribute == shownAttribute_) {
        return;
    }
    shownAttribute_ = attribute;
    if (vt_) {
        writeScreenVt(vtAttribute(attribute));
    } else {
        SetConsoleTextAttribute(screen_, attribute == firmware::kNormalAttribute
                                             ? normalAttribute_
                                             : consoleAttribute(attribute));
    }
}

void WindowsConsole::screenCharacter(uint8_t character, uint8_t attribute) {
    useAttribute(attribute);
    std::wstring text;
    appendGlyphUtf16(character, text);
    writeScreen(text);
}

void WindowsConsole::screenClear(uint8_t attribute) {
    // Goes first because the erase sequence fills the screen with the background colour then in
    // force.
    useAttribute(attribute);
    if (screen_ == nullptr) {
        return;
    }
    if (vt_) {
        writeScreenVt(vtClear());
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen_, &info)) {
        return;
    }
    // Only the visible window is cleared, not the scrollback above it. Both bounds are inclusive:
    // Top 100 and Bottom 124 make 25 rows, and at 120 columns 3000 cells are filled from row 100
    // on.
    const COORD origin{0, info.srWindow.Top};
    const SHORT rows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(rows);
    DWORD done = 0;
    FillConsoleOutputCharacterW(screen_, L' ', cells, origin, &done);
    FillConsoleOutputAttribute(screen_, colours_ ? consoleAttribute(attribute) : normalAttribute_,
                               cells, origin, &done);
    SetConsoleCursorPosition(screen_, origin);
}

void WindowsConsole::screenCursor(uint8_t column, uint8_t row) {
    if (screen_ == nullptr) {
        return;
    }
    if (vt_) {
        writeScreenVt(vtCursorTo(column, row));
        return;
    }
    // The PC's position counts from 1 within the window, the API's from 0 within the whole buffer:
    // with Top at 100, column 1 and row 1 become cell 0, 100.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(screen_, &info)) {
        SetConsoleCursorPosition(
            screen_, COORD{static_cast<SHORT>(column - 1),
                           static_cast<SHORT>(info.srWindow.Top + static_cast<SHORT>(row - 1))});
    }
}

void WindowsConsole::screenCursorShape(bool visible) {
    cursorHidden_ = !visible;
    if (screen_ == nullptr) {
        return;
    }
    if (vt_) {
        writeScreenVt(vtCursorVisible(visible));
        return;
    }
    // Starting from the cursor found at start keeps its size; only its visibility changes.
    CONSOLE_CURSOR_INFO cursor = normalCursor_;
    cursor.bVisible = visible ? TRUE : FALSE;
    SetConsoleCursorInfo(screen_, &cursor);
}

void WindowsConsole::screenRestoreMode() {
    shownAttribute_ = -1;
    cursorHidden_ = false;
    if (screen_ == nullptr) {
        return;
    }
    if (vt_) {
        writeScreenVt(vtNormal());
        return;
    }
    SetConsoleTextAttribute(screen_, normalAttribute_);
    SetConsoleCursorInfo(screen_, &normalCursor_);
}

void WindowsConsole::pressControlEvents(pc::Machine& machine) {
    // Taking the count and zeroing it in one step keeps an event that arrives meanwhile for the
    // next call.
    for (uint32_t n = ctrlCs.exchange(0); n > 0; --n) {
        machine.keyboard().press(pc::Keystroke::ctrlC());
    }
    for (uint32_t n = ctrlBreaks.exchange(0); n > 0; --n) {
        machine.keyboard().press(pc::Keystroke::ctrlBreak());
    }
}

// True means the input is still open, whether or not a key came; false comes only when the records
// cannot be read, and stdinEnded_ then keeps later calls from trying.
bool WindowsConsole::readConsoleKeys(pc::Machine& machine, DWORD millis) {
    if (WaitForSingleObject(input_, millis) != WAIT_OBJECT_0) {
        return true;
    }
    INPUT_RECORD records[64];
    DWORD got = 0;
    DWORD waiting = 0;
    // Only what is there: ReadConsoleInput would wait for a record.
    if (!GetNumberOfConsoleInputEvents(input_, &waiting) || waiting == 0) {
        return true;
    }
    // At most 64 records are taken at a time; any others stay in the console's queue for the next
    // call.
    if (!ReadConsoleInputW(input_, records, std::min<DWORD>(waiting, 64), &got)) {
        stdinEnded_ = true;
        return false;
    }
    for (DWORD i = 0; i < got; ++i) {
        if (records[i].EventType != KEY_EVENT) {
            continue;  // focus, menu, size and mouse events carry no key
        }
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        if (const std::optional<pc::Keystroke> stroke = keystrokeOf(key)) {
            // A held key may come as one record with a repeat count: 3 presses the key three
            // times, and 0 still presses it once.
            for (WORD n = 0; n < std::max<WORD>(key.wRepeatCount, 1); ++n) {
                machine.keyboard().press(*stroke);
            }
        }
    }
    return true;
}

bool WindowsConsole::readStreamKeys(pc::Machine& machine, DWORD millis) {
    if (!streamKeys_) {
        stdinEnded_ = true;
        return false;
    }
    uint8_t buffer[64];
    StreamKeys::Taken taken = streamKeys_->take(buffer, sizeof buffer);
    // Waits only when nothing was there at first, so waiting bytes are delivered at once and
    // pollKeys, which passes 0, never blocks.
    if (taken.count == 0 && !taken.ended && millis > 0) {
        streamKeys_->wait(millis);
        taken = streamKeys_->take(buffer, sizeof buffer);
    }
    for (size_t i = 0; i < taken.count; ++i) {
        const uint8_t byte = buffer[i];
        machine.keyboard().press(byte == 0x03                   ? pc::Keystroke::ctrlC()
                                 : byte == '\r' || byte == '\n' ? pc::Keystroke::enter()
                                                                : pc::Keystroke::ofChar(byte));
    }
    if (taken.ended) {
        stdinEnded_ = true;
        // Last bytes that come together with the end still count as keys: five bytes and the end
        // return true here, and the next readKeys returns false through stdinEnded_.
        return taken.count > 0;
    }
    return true;
}

bool WindowsConsole::readKeys(pc::Machine& machine, DWORD millis) {
    // Done before the check for the end, so that Ctrl-C and Ctrl-Break still reach the program
    // after standard input has run out.
    pressControlEvents(machine);
    if (stdinEnded_) {
        return false;
    }
    return stdinIsConsole_ ? readConsoleKeys(machine, millis) : readStreamKeys(machine, millis);
}

void WindowsConsole::pollKeys(pc::Machine& machine) {
    readKeys(machine, 0);
}

void WindowsConsole::waitForKey(pc::Machine& machine) {
    // A bounded wait: the machine keeps its clock and its events going between two calls.
    constexpr DWORD kWaitSliceMs = 50;
    // The counts are looked at again because a control event may have come since readKeys took
    // them; the next call then presses it, and madeUp_ is left alone.
    if (!readKeys(machine, kWaitSliceMs) && ctrlCs == 0 && ctrlBreaks == 0) {
        madeUp_.press(machine);
    }
}

HostHandle WindowsConsole::hostHandle() const {
    // A console's input is signalled while it holds input records; the reader of another
    // stream signals its event while it holds bytes.
    return hostHandleOf(streamKeys_ ? streamKeys_->event() : input_);
}

uint8_t WindowsConsole::hostInterest() const {
    // Interest must stop at the end of the input: the stream's event stays set from then on, and a
    // wait on it would return at once every time.
    return (stdinIsConsole_ || streamKeys_) && !stdinEnded_ ? interest::kRead : 0;
}

void WindowsConsole::hostReady(uint8_t ready) {
    if ((ready & readiness::kReadable) != 0 && machine_ != nullptr) {
        readKeys(*machine_, 0);
    }
}

}  // namespace host
