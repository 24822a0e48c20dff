// The Windows console as the PC model's console.
//
// Principles of operation:
// - Keys. When standard input is a console it is set for the run to deliver keys one at a
//   time without echo and without line editing, and with ENABLE_PROCESSED_INPUT off, so that
//   Ctrl-C arrives as a key; Ctrl-Break, which the console always turns into a control event,
//   is caught by the console control handler and delivered as the Ctrl-Break keystroke.
//   Neither ends the process. The modes are put back when the run ends, at process exit and
//   when the console is closed (the close, log-off and shut-down control events), which put
//   the open COM ports back first. When standard input is not a console (a pipe, a file),
//   the keys are its bytes, read by a thread of its own (StreamKeys); at its end each wait
//   for a key is answered with an 'N', as on Linux.
// - Standard output redirected keeps the program's own bytes (binary, no CR added). On the
//   console, code page 437 characters are drawn through WriteConsoleW as their glyphs, and
//   only the console's own controls pass.
// - The text screen is drawn on standard output when it is the console, else on the
//   process's console (CONOUT$) when it has one, else nowhere: with virtual terminal
//   sequences where the console takes them, else with the console API. NO_COLOR leaves the
//   colours out.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "machines/host/diagnostics.h"
#include "machines/host/host_clock.h"
#include "machines/host/windows/stream_keys.h"
#include "machines/host/windows/unique_handle.h"
#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "machines/pc/made_up_keys.h"

namespace host {

class WindowsConsole final : public pc::ConsoleBackend, public HostWaitable {
  public:
    explicit WindowsConsole(Diagnostics& diagnostics);
    ~WindowsConsole() override;
    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;

    void start(pc::Machine& machine) override;
    void stop() override;
    bool stdoutIsConsole() const override { return stdoutIsConsole_; }
    void writeStdout(const uint8_t* bytes, size_t count) override;
    void screenCharacter(uint8_t character, uint8_t attribute) override;
    void screenClear(uint8_t attribute) override;
    void screenCursor(uint8_t column, uint8_t row) override;
    void screenCursorShape(bool visible) override;
    void screenRestoreMode() override;
    void pollKeys(pc::Machine& machine) override;
    void waitForKey(pc::Machine& machine) override;

    HostHandle hostHandle() const override;
    uint8_t hostInterest() const override;
    void hostReady(uint8_t ready) override;

  private:
    // Hands the keys there are now to the keyboard controller, waiting up to `millis` for
    // one. False when standard input has ended.
    bool readKeys(pc::Machine& machine, DWORD millis);
    bool readConsoleKeys(pc::Machine& machine, DWORD millis);
    bool readStreamKeys(pc::Machine& machine, DWORD millis);
    void pressControlEvents(pc::Machine& machine);
    void writeScreen(const std::wstring& text);
    void writeScreenVt(const std::string& sequence);
    void useAttribute(uint8_t attribute);

    Diagnostics& diagnostics_;
    HANDLE input_;
    HANDLE output_;
    bool stdinIsConsole_ = false;
    bool stdoutIsConsole_ = false;
    std::unique_ptr<StreamKeys> streamKeys_;  // when standard input is not a console
    UniqueHandle ownScreen_;                  // CONOUT$, when this console opened it
    HANDLE screen_ = nullptr;
    bool vt_ = false;
    bool colours_ = true;
    WORD normalAttribute_ = 0x07;
    CONSOLE_CURSOR_INFO normalCursor_{};
    bool stdinEnded_ = false;
    bool stdoutFailed_ = false;
    bool started_ = false;
    int shownAttribute_ = -1;  // none shown yet
    bool cursorHidden_ = false;
    pc::Machine* machine_ = nullptr;
    pc::MadeUpKeys madeUp_{pc::Keystroke::ofChar('N')};
};

}  // namespace host
