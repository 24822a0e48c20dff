// The host terminal as the PC model's console.
//
// Principles of operation:
// - Keys. When standard input is a terminal it is put in raw mode for the run (no line
//   editing, no echo, and no signals from Ctrl-C, Ctrl-\ or Ctrl-Z: those arrive as keys, as
//   they do on the PC) and always restored: when the run ends, at process exit, and from the
//   handlers of SIGTERM, SIGINT, SIGHUP and SIGQUIT, which put the open serial ports back
//   first, then the terminal (modes, colours, cursor), and then end the process with the same
//   signal. The handlers are installed whether or not standard input is a terminal. When standard
//   input is not a terminal, the keys are its bytes; at its end no key will ever come, and each
//   wait for a key is answered with an 'N', as an operator who is not there would decline.
// - Standard output goes to file descriptor 1. Redirected, it keeps the program's own bytes.
//   On the terminal, code page 437 characters go out in the locale's character set (LC_ALL,
//   LC_CTYPE, LANG), and only the console's own controls pass: every other control byte is
//   shown as its glyph (TerminalCharset).
// - The text screen (direct console output, screen writes, clear, cursor, attributes) is drawn
//   on the terminal with the control strings of its terminfo entry: standard output when it
//   is one, else /dev/tty when the process has one, else nowhere. NO_COLOR leaves the colours
//   out; a terminal without cursor addressing gets text only, laid out with newlines and
//   blanks in place of cursor moves.
#pragma once

#include <cstdint>
#include <string>

#include "machines/firmware/text_attribute.h"
#include "machines/host/diagnostics.h"
#include "machines/host/posix/real_time.h"
#include "machines/host/posix/terminal_caps.h"
#include "machines/host/posix/terminal_charset.h"
#include "machines/host/posix/unique_fd.h"
#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "machines/pc/made_up_keys.h"

namespace host {

class TerminalConsole final : public pc::ConsoleBackend, public HostWaitable {
  public:
    // What goes wrong with standard output is said through `diagnostics`, which must outlive
    // the console.
    explicit TerminalConsole(Diagnostics& diagnostics);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void start(pc::Machine& machine) override;
    void stop() override;
    bool stdoutIsConsole() const override { return stdoutIsTerminal_; }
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

    // The key a byte from standard input stands for: 0x03 is Ctrl-C, CR and LF are Enter.
    static pc::Keystroke keystrokeFor(uint8_t byte);

  private:
    // Reads what standard input holds now (waiting up to `timeoutMs`) and hands it to the
    // keyboard controller. False when standard input has ended.
    bool readKeys(pc::Machine& machine, int timeoutMs);
    void screenText(const std::string& text);
    // Writes to standard output; the first write it refuses is said once on standard error,
    // and what follows is dropped.
    void writeOut(const char* data, size_t count);
    void useAttribute(uint8_t attribute);
    // On a plain terminal: where the text written so far leaves the cursor, and the newlines
    // and blanks that bring it to (column, row) without going back.
    void trackPlain(uint8_t character);
    void movePlain(uint8_t column, uint8_t row);

    Diagnostics& diagnostics_;
    bool stdinIsTerminal_;
    bool stdoutIsTerminal_;
    TerminalCharset charset_;
    int screenFd_ = -1;
    TerminalCapabilities caps_;
    uint8_t plainColumn_ = 1;
    uint8_t plainRow_ = 1;
    UniqueFd ownScreen_;  // /dev/tty, when this console opened it
    bool stdinEnded_ = false;
    bool stdoutFailed_ = false;
    bool started_ = false;
    int shownAttribute_ = firmware::kNormalAttribute;
    bool cursorHidden_ = false;
    pc::Machine* machine_ = nullptr;
    pc::MadeUpKeys madeUp_{pc::Keystroke::ofChar('N')};
};

}  // namespace host
