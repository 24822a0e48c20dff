// DOS as the program sees it: the break flag and the Ctrl-Break hook, the console calls that
// look for Ctrl-C and Ctrl-Break, and the end of the program. The break rules are both PCs'
// (machines/firmware/dos_break.h).
#pragma once

#include <cstdint>

#include "machines/firmware/dos_break.h"
#include "platform/platform.h"

namespace pc {

class Machine;

// Thrown by the machine to end the program from inside a platform call; caught by
// Machine::run. It carries the program's exit code.
struct ProgramExit {
    int code;
};

class Dos {
  public:
    explicit Dos(Machine& machine);

    void setBreakFlag(bool on) { break_.flag = on; }
    bool breakFlag() const { return break_.flag; }
    void setCtrlBreakHook(CtrlBreakHook hook) { break_.hook = hook; }
    CtrlBreakHook ctrlBreakHook() const { return break_.hook; }
    // Times the hook has been called.
    uint32_t hookCalls() const { return break_.hookCalls; }

    // The check at the start of a DOS call: `consoleCall` for the console calls, which check
    // whatever the break flag says. May call the hook, and may end the program.
    void checkBreak(bool consoleCall);

    // Key available: true when a key waits in the type-ahead buffer. When the program keeps
    // asking with nothing on its way, this counts as waiting for a key: the console is asked
    // for one.
    bool keyAvailable();
    // Read key without echo: waits for a key and returns its character.
    uint8_t readKey();

    // Ends the program with `code` (standard output is flushed by Machine::run). Never
    // returns.
    [[noreturn]] void exit(int code);

  private:
    bool keyOnItsWay() const;

    Machine& machine_;
    firmware::DosBreak break_;
    uint32_t emptyPolls_ = 0;
};

}  // namespace pc
