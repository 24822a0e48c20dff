// The page as the PC model's console: its 80x25 screen drawn from the machine's text cells,
// and its keys.
//
// Principles of operation:
// - The page draws the screen itself, from the cells and the cursor the console hands it
//   (code page 437 glyphs, the attributes' colours): standard output is the console, and the
//   machine draws it in the cells as a PC does. The cells go to the page when they changed,
//   at most once every screen refresh (16 ms) while the program writes, and at each wait and
//   at the end of the run, so that a fast run costs the page little and the last screen is
//   always shown.
// - Keys come from the page as scan code and character, as the keyboard controller delivers
//   them; the machine's waits end when one arrives.
// - Without a page (the module run under node) standard output goes to file descriptor 1 with
//   the program's own bytes, as redirected output does, and a program waiting for a key is
//   answered 'N', as an operator who is not there would decline.
#pragma once

#include <cstdint>

#include "machines/host/host_clock.h"
#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "machines/pc/made_up_keys.h"

namespace host {

class WebConsole final : public pc::ConsoleBackend, public HostWaitable {
  public:
    WebConsole();
    ~WebConsole() override;
    WebConsole(const WebConsole&) = delete;
    WebConsole& operator=(const WebConsole&) = delete;

    void start(pc::Machine& machine) override;
    void stop() override;
    bool stdoutIsConsole() const override { return page_; }
    void writeStdout(const uint8_t* bytes, size_t count) override;
    void screenCharacter(uint8_t character, uint8_t attribute) override;
    void screenClear(uint8_t attribute) override;
    void screenCursor(uint8_t column, uint8_t row) override;
    void screenCursorShape(bool visible) override;
    void screenRestoreMode() override;
    void screenScroll() override;
    void pollKeys(pc::Machine& machine) override;
    void waitForKey(pc::Machine& machine) override;

    HostHandle hostHandle() const override;
    uint8_t hostInterest() const override;
    void hostBeforeWait() override;
    void hostReady(uint8_t ready) override;

    // The stroke of a key as the page sends it.
    static pc::Keystroke keystrokeFor(uint8_t scanCode, uint8_t character);

  private:
    // Hands the keys the page has queued to the keyboard controller; true when there were.
    bool readKeys(pc::Machine& machine);
    // The screen changed; it goes to the page now if the last picture is a refresh old.
    void changed();
    void publish();

    bool page_;
    pc::Machine* machine_ = nullptr;
    bool dirty_ = false;
    double lastPublishMs_ = 0;
    pc::MadeUpKeys madeUp_;
};

}  // namespace host
