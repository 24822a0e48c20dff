// DOS's break check as both PCs do it: when DOS looks, what counts as a break, what the hook's
// answer decides, and no second look from inside the hook.
#include "machines/firmware/dos_break.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using firmware::DosBreak;
using firmware::TypeAheadBuffer;

// Runs the break check against a key state and a DOS state held in globals, because the look
// function and the hooks take no arguments and can reach them no other way. A test queues key
// words or sets the BIOS mark, then calls check(), which hands lookForBreak to breakEndsProgram.
// When a break is found the hook runs, records what it saw and tries a nested check. The fixture
// renews all of this state before each test, so no test depends on another's leftovers.
struct Keys {
    bool breakSeen = false;
    TypeAheadBuffer buffer;
};

Keys keys;
DosBreak dos;
// Nonzero lets the program go on, 0 ends it.
int hookAnswer = 1;
bool nestedEnded = false;
uint8_t sizeInHook = 0;

bool lookForBreak() {
    return firmware::takeBreak(keys.breakSeen, keys.buffer);
}

bool check(bool consoleCall) {
    return firmware::breakEndsProgram(dos, consoleCall, lookForBreak);
}

int answeringHook() {
    // Taken before the push below, so it counts only what the look left in the buffer.
    sizeInHook = keys.buffer.size();
    // The hook's own console call: it must not look for a break again.
    keys.buffer.push(firmware::keyWord(0x2E, firmware::kCtrlCCharacter));
    nestedEnded = check(true);
    // Clears the nested Ctrl-C, which would otherwise be found as a new break by the next check.
    keys.buffer.flush();
    return hookAnswer;
}

struct ThrownByHook {};

int throwingHook() {
    throw ThrownByHook{};
}

class DosBreakCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        keys = Keys{};
        dos = DosBreak{};
        dos.hook = answeringHook;
        hookAnswer = 1;
        nestedEnded = false;
        sizeInHook = 0;
    }
};

struct LookCase {
    // Also the suffix of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    bool breakFlag;
    bool consoleCall;
    uint16_t head;  // the word at the head of the buffer
    bool breakSeen;
    bool broken;  // the hook runs and the word goes
};

class DosBreakLook : public DosBreakCheck, public ::testing::WithParamInterface<LookCase> {};

TEST_P(DosBreakLook, a_break_runs_the_hook_once_and_is_taken) {
    const LookCase& c = GetParam();
    dos.flag = c.breakFlag;
    keys.breakSeen = c.breakSeen;
    keys.buffer.push(c.head);
    // A second word behind the head shows how much was taken: one left means the head went, two
    // means only the mark was cleared.
    keys.buffer.push(firmware::keyWord(0x1E, 'a'));

    EXPECT_FALSE(check(c.consoleCall));

    EXPECT_EQ(dos.hookCalls, c.broken ? 1u : 0u);
    EXPECT_EQ(keys.breakSeen, c.breakSeen && !c.broken);
    if (c.broken) {
        const bool wordTaken =
            c.head == firmware::kCtrlBreakWord || (c.head & 0xFF) == firmware::kCtrlCCharacter;
        EXPECT_EQ(sizeInHook, wordTaken ? 1u : 2u);
        EXPECT_FALSE(nestedEnded);
        EXPECT_FALSE(dos.inHook);
    } else {
        EXPECT_EQ(keys.buffer.size(), 2u);
        EXPECT_EQ(keys.buffer.front(), c.head);
    }
}

constexpr uint16_t kCtrlC = firmware::keyWord(0x2E, firmware::kCtrlCCharacter);
constexpr uint16_t kLetter = firmware::keyWord(0x1E, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, DosBreakLook,
    ::testing::Values(
        LookCase{"ctrl_c_at_a_console_call", false, true, kCtrlC, false, true},
        LookCase{"ctrl_break_at_a_console_call", false, true, firmware::kCtrlBreakWord, false,
                 true},
        LookCase{"ctrl_c_at_another_call_with_the_flag_on", true, false, kCtrlC, false, true},
        LookCase{"ctrl_c_at_another_call_with_the_flag_off", false, false, kCtrlC, false, false},
        LookCase{"the_bios_mark_alone", false, true, kLetter, true, true},
        LookCase{"the_bios_mark_with_the_flag_off_elsewhere", false, false, kLetter, true, false},
        LookCase{"a_letter_is_no_break", true, true, kLetter, false, false}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(DosBreakCheck, the_hook_answer_decides_and_no_hook_ends_the_program) {
    keys.buffer.push(kCtrlC);
    hookAnswer = 0;
    EXPECT_TRUE(check(true));
    EXPECT_EQ(dos.hookCalls, 1u);

    keys.buffer.push(kCtrlC);
    // Without a hook the break still counts as a call, and the program ends.
    dos.hook = nullptr;
    EXPECT_TRUE(check(true));
    EXPECT_EQ(dos.hookCalls, 2u);
    EXPECT_TRUE(keys.buffer.empty());

    EXPECT_FALSE(check(true));  // nothing left: no break
    EXPECT_EQ(dos.hookCalls, 2u);
}

TEST_F(DosBreakCheck, a_hook_that_ends_the_program_leaves_dos_out_of_the_hook) {
    keys.buffer.push(kCtrlC);
    dos.hook = throwingHook;
    EXPECT_THROW(check(true), ThrownByHook);
    // Were inHook left set by the exception, the check below would pass for a nested one and skip
    // the hook.
    EXPECT_FALSE(dos.inHook);

    keys.buffer.push(kCtrlC);
    dos.hook = answeringHook;
    EXPECT_FALSE(check(true));
    EXPECT_EQ(dos.hookCalls, 2u);
}

}  // namespace
