// What backs the console of the PC model: where standard output goes, how the text screen is
// shown, where keystrokes come from. The captured backend is here (tests read the bytes and
// the cells and script the keys); each host has its own beside its system (the terminal in
// machines/host/posix, the console in machines/host/windows, the page in machines/host/web).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machines/firmware/text_attribute.h"
#include "machines/pc/time.h"

namespace pc {

class MadeUpKeys;

class Machine;
class EventTimer;

// One key as the keyboard controller delivers it: the scan code the BIOS reads from port 0x60
// and the character code the BIOS puts in the type-ahead buffer with it. Modifier keys are
// folded into the stroke (Ctrl-C arrives as one stroke with character 0x03).
struct Keystroke {
    uint8_t scanCode = 0;
    uint8_t character = 0;
    enum class Kind : uint8_t { Plain, CtrlBreak, CtrlAltDel } kind = Kind::Plain;

    // The stroke that types `character` on a US keyboard (scan code of its key; 0 for a
    // character without a key of its own).
    static Keystroke ofChar(uint8_t character);
    static Keystroke ctrlC();
    static Keystroke ctrlBreak();
    static Keystroke ctrlAltDel();
    static Keystroke enter();
};

// One cell of the 80x25 text screen.
struct ScreenCell {
    uint8_t character = ' ';
    uint8_t attribute = firmware::kNormalAttribute;
};

class ConsoleBackend {
  public:
    virtual ~ConsoleBackend() = default;

    // Called once when the machine starts and when it ends (terminal modes are set and
    // restored here).
    virtual void start(Machine& machine) = 0;
    virtual void stop() = 0;

    // True when standard output is the console (unbuffered, and shown on the screen); false
    // when it is redirected (512-byte blocks).
    virtual bool stdoutIsConsole() const = 0;
    // Bytes of standard output as the program wrote them, after the buffering rule. While
    // standard output is the console these bytes are also its teletype output: the machine
    // draws them in its cells itself and does not report them through the screen calls below
    // (a terminal shows them by writing them out).
    virtual void writeStdout(const uint8_t* bytes, size_t count) = 0;
    // A character of direct console output, before the screen shows it (the screen calls
    // follow).
    virtual void directConsoleOutput(uint8_t character) { (void)character; }

    // The screen changed: characters written at the cursor by direct console output or
    // screen writes, a clear, a cursor move or an attribute change. The machine keeps the
    // cells (Machine::screen()); a backend shows them (or records them).
    // `screenCharacter` puts a character at the cursor last reported; the cursor then stands
    // one column to the right (the machine reports the cursor itself after a wrap or a line
    // feed).
    virtual void screenCharacter(uint8_t character, uint8_t attribute) = 0;
    virtual void screenClear(uint8_t attribute) = 0;
    virtual void screenCursor(uint8_t column, uint8_t row) = 0;  // from 1
    virtual void screenCursorShape(bool visible) = 0;
    virtual void screenRestoreMode() = 0;
    // The screen moved up one row; the new bottom row is blank in the cells' attribute.
    virtual void screenScroll() {}

    // Keys. `pollKeys` is called at console calls: it may hand keystrokes to the machine's
    // keyboard controller (Machine::keyboard().press). `waitForKey` is called when the
    // program waits for a key and none is buffered or on its way: it may press one, or wait a
    // little for one. When no key will ever come, what the program gets is the backend's
    // decision (both backends here make one up, see MadeUpKeys); DOS only waits.
    virtual void pollKeys(Machine& machine) = 0;
    virtual void waitForKey(Machine& machine) = 0;
};

// The captured backend for tests: every byte recorded, keys from a script. The screen's
// cells are read from Machine::screen().
class CapturedConsole : public ConsoleBackend {
  public:
    explicit CapturedConsole(bool stdoutIsConsole = false);
    ~CapturedConsole() override;

    // A key pressed when the program waits for a key with the buffer empty, as a person
    // answers a prompt; keys given this way come in the order given.
    void pressOnDemand(Keystroke key);
    // One on-demand key for each character.
    void pressOnDemand(const std::string& characters);
    // A key pressed at virtual time `at`, whatever the program is doing. Given before run.
    void pressAt(Picos at, Keystroke key);

    // Standard output bytes, exactly.
    const std::string& stdoutBytes() const { return stdout_; }
    // Every character of direct console output, in order.
    const std::string& directConsoleBytes() const { return direct_; }
    // Keys delivered as 'N' because the script had run out.
    uint32_t keysMissing() const;

    void start(Machine& machine) override;
    void stop() override;
    bool stdoutIsConsole() const override { return stdoutIsConsole_; }
    void writeStdout(const uint8_t* bytes, size_t count) override;
    void directConsoleOutput(uint8_t character) override;
    void screenCharacter(uint8_t character, uint8_t attribute) override;
    void screenClear(uint8_t attribute) override;
    void screenCursor(uint8_t column, uint8_t row) override;
    void screenCursorShape(bool visible) override;
    void screenRestoreMode() override;
    void pollKeys(Machine& machine) override;
    void waitForKey(Machine& machine) override;

  private:
    struct TimedKey {
        Picos at;
        Keystroke key;
    };
    bool stdoutIsConsole_;
    std::string stdout_;
    std::string direct_;
    std::vector<Keystroke> onDemand_;
    size_t nextOnDemand_ = 0;
    std::vector<TimedKey> timed_;
    std::vector<std::unique_ptr<EventTimer>> timers_;
    size_t timedPressed_ = 0;
    // When the script has run out, the program is answered 'N', as an operator who is not
    // there would decline.
    std::unique_ptr<MadeUpKeys> madeUp_;
};

}  // namespace pc
