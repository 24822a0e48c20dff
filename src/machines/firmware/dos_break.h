// DOS's break handling, as both PCs' DOS do it: the break flag, the Ctrl-Break hook and the
// check at the start of a DOS call.
//
// DOS checks for a break at the start of its console calls (key available, read key, and
// standard output while it is the console), and with the break flag on at every call. The
// BIOS's break mark, or a Ctrl-C word (character 0x03) or a Ctrl-Break word (0x0000) at the
// head of the type-ahead buffer, is a break: the mark is cleared, the word removed and the
// hook called; the hook's own console calls do not look for a break again. A hook that
// returns 0, or no hook at all, ends the program with exit code 0x23.
#pragma once

#include <cstdint>

#include "machines/firmware/type_ahead.h"
#include "platform/platform.h"

namespace firmware {

// The DOS exit code of a program ended by Ctrl-C or Ctrl-Break.
inline constexpr uint8_t kBreakExitCode = 0x23;

struct DosBreak {
    bool flag = true;  // as DOS runs programs, until the program sets it
    CtrlBreakHook hook = nullptr;
    bool inHook = false;
    uint32_t hookCalls = 0;  // times the hook has been called
};

// DOS's look at the keyboard for a break: the BIOS's break mark (cleared) or a break word at
// the head of the buffer (removed). Returns true when there was one.
inline bool takeBreak(bool& breakSeen, TypeAheadBuffer& buffer) {
    const bool word = takeBreakWord(buffer);
    const bool broken = breakSeen || word;
    breakSeen = false;
    return broken;
}

// The check at the start of a DOS call: `consoleCall` for the console calls, which check
// whatever the break flag says. `lookForBreak` is the machine's takeBreak on its BIOS data,
// with the interrupts it needs around it; it is called only when DOS looks. Calls the hook on
// a break, and returns true when the program is to end with kBreakExitCode. The hook may end
// the program itself, by a DOS call that does not return.
template <typename LookForBreak>
bool breakEndsProgram(DosBreak& dos, bool consoleCall, LookForBreak lookForBreak) {
    if ((!consoleCall && !dos.flag) || dos.inHook) {
        return false;
    }
    if (!lookForBreak()) {
        return false;
    }
    ++dos.hookCalls;
    if (dos.hook == nullptr) {
        return true;
    }
    struct InHook {
        bool& flag;
        ~InHook() { flag = false; }
    } guard{dos.inHook};
    dos.inHook = true;
    return dos.hook() == 0;
}

}  // namespace firmware
