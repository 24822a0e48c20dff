// DOS as the program sees it: the break flag and the Ctrl-Break hook, the console calls that
// look for Ctrl-C and Ctrl-Break, and the end of the program.
//
// DOS checks for a break at the start of its console calls (key available, read key, and
// standard output while it is the console), and with the break flag on at every call. A
// Ctrl-C word (character 0x03) or a Ctrl-Break word (0x0000) at the head of the type-ahead
// buffer is removed and the hook is called; the hook's own console calls do not look for a
// break again. A hook that returns 0, or no hook at all, ends the program with exit code 0x23.
#pragma once

#include <cstdint>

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

    void setBreakFlag(bool on) { breakFlag_ = on; }
    bool breakFlag() const { return breakFlag_; }
    void setCtrlBreakHook(CtrlBreakHook hook) { hook_ = hook; }
    CtrlBreakHook ctrlBreakHook() const { return hook_; }
    // Times the hook has been called.
    uint32_t hookCalls() const { return hookCalls_; }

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
    bool breakFlag_ = true;  // as DOS runs programs, until the program sets it
    CtrlBreakHook hook_ = nullptr;
    bool inHook_ = false;
    uint32_t hookCalls_ = 0;
    uint32_t emptyPolls_ = 0;
};

}  // namespace pc
