// DOS console calls and the keyboard behind them: the type-ahead buffer, the break hook on
// Ctrl-C and Ctrl-Break, and keys made up when the script has none left.
#include <gtest/gtest.h>

#include <string>

#include "machines/pc/bios.h"
#include "machines/pc/dos.h"
#include "machines/pc/machine.h"
#include "machines/pc/made_up_keys.h"
#include "platform/platform.h"
#include "platform/shared.h"
#include "support/pc_rig.h"

namespace {

// Keys are pressed from 1 ms on, the latest of those a test idles past at 3 ms, so at 20 ms they
// have all arrived.
constexpr pc::Picos kKeyTime = pc::kPicosPerMilli;
constexpr pc::Picos kAfterKeys = 20 * pc::kPicosPerMilli;

Shared<uint8_t> probe{0};
// The hook is a plain function and the programs are lambdas without captures, so results pass
// through variables of static duration.
std::string drained;
int hookResult = 1;

void idleUntil(pc::Picos when) {
    // The loop ends only when virtual time reaches `when`. It makes no console call, so a pending
    // Ctrl-C waits for the call that the test makes afterwards.
    while (pc::Machine::current().now() < when) {
        (void)probe.load();
    }
}

int drainingHook() {
    // Each read is preceded by a look, because a read with no key left would wait or be given a
    // made-up one. A nonzero result lets the program go on, zero ends it.
    while (consoleKeyAvailable()) {
        drained.push_back(static_cast<char>(consoleReadKey()));
    }
    return hookResult;
}

class DosConsole : public ::testing::Test {
  protected:
    // These globals outlive a test, so what one test drained or set would otherwise show up in the
    // next.
    void SetUp() override {
        drained.clear();
        hookResult = 1;
    }
    // All keys get the same time and keep the order of the string.
    void typeAt(pc::Picos at, const std::string& keys) {
        for (char c : keys) {
            rig.console().pressAt(at, pc::Keystroke::ofChar(static_cast<uint8_t>(c)));
        }
    }
    PcRig rig;
};

TEST_F(DosConsole, ctrl_c_at_a_console_call_runs_the_hook_which_empties_the_buffer) {
    static bool available;
    rig.console().pressAt(kKeyTime, pc::Keystroke::ctrlC());
    typeAt(kKeyTime, "ab");
    rig.run([](int, char**) {
        // With the break flag off the hook must still run: console input calls check for Ctrl-C
        // whatever the flag says.
        dosSetBreakFlag(false);
        dosSetCtrlBreakHook(drainingHook);
        idleUntil(kAfterKeys);
        // The hook runs inside this call and reads "ab", so the call itself then finds nothing and
        // returns false.
        available = consoleKeyAvailable();
        return 0;
    });
    EXPECT_EQ(rig.machine().dos().hookCalls(), 1u);
    EXPECT_EQ(drained, "ab");
    EXPECT_FALSE(available);
}

TEST_F(DosConsole, ctrl_break_flushes_the_buffer_and_runs_the_hook) {
    typeAt(kKeyTime, "ab");
    // Ctrl-Break at 2 ms throws away the "ab" typed at 1 ms. The "c" of 3 ms is still drained,
    // which shows that the hook runs at the later console call and not at the key press.
    rig.console().pressAt(kKeyTime + kKeyTime, pc::Keystroke::ctrlBreak());
    typeAt(3 * kKeyTime, "c");
    rig.run([](int, char**) {
        dosSetCtrlBreakHook(drainingHook);
        idleUntil(kAfterKeys);
        (void)consoleKeyAvailable();
        return 0;
    });
    EXPECT_EQ(rig.machine().dos().hookCalls(), 1u);
    EXPECT_EQ(drained, "c");
}

TEST_F(DosConsole, hook_returning_zero_ends_the_program_with_output_flushed) {
    static bool after;
    after = false;
    hookResult = 0;
    rig.console().pressAt(kKeyTime, pc::Keystroke::ctrlC());
    rig.run([](int, char**) {
        dosSetCtrlBreakHook(drainingHook);
        stdoutString("before");
        idleUntil(kAfterKeys);
        (void)consoleKeyAvailable();
        // Reached only if the console call returns, which it must not do once the hook has
        // returned 0.
        after = true;
        return 0;
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(rig.exitCode(), pc::kBreakExitCode);
    // The text written before the break must come out although the program never returned
    // normally.
    EXPECT_EQ(rig.stdoutBytes(), "before");
}

TEST_F(DosConsole, ctrl_c_without_a_hook_ends_the_program) {
    rig.console().pressOnDemand(pc::Keystroke::ctrlC());
    // Adding 100 marks a normal return: Ctrl-C delivered as the plain character 3 would give 103.
    EXPECT_EQ(rig.run([](int, char**) { return consoleReadKey() + 100; }), pc::kBreakExitCode);
}

TEST_F(DosConsole, read_key_takes_on_demand_keys_in_order_then_n) {
    static std::string read;
    read.clear();
    rig.console().pressOnDemand("yZ");
    rig.run([](int, char**) {
        // The third read finds the script empty and gets a made-up 'N', which keysMissing counts
        // as 1.
        for (int i = 0; i < 3; ++i) {
            read.push_back(static_cast<char>(consoleReadKey()));
        }
        return 0;
    });
    EXPECT_EQ(read, "yZN");
    EXPECT_EQ(rig.console().keysMissing(), 1u);
}

TEST_F(DosConsole, a_program_that_reads_on_after_the_script_ran_out_is_ended_as_by_ctrl_break) {
    // It ignores every 'N' it is given, as a program whose keyboard handler swallows keys would.
    EXPECT_EQ(rig.run([](int, char**) {
        for (;;) {
            (void)consoleReadKey();
        }
        // Never reached; it gives the lambda its int return type.
        return 0;
    }),
              pc::kBreakExitCode);
    // The count includes the request that went over the limit and ended the program.
    EXPECT_EQ(rig.console().keysMissing(), pc::MadeUpKeys::kMaxMadeUpKeys + 1);
}

TEST_F(DosConsole, waiting_on_key_available_gets_the_key_but_one_look_does_not) {
    static bool firstLook;
    static uint8_t key;
    rig.console().pressOnDemand("q");
    rig.run([](int, char**) {
        // A single look must not use up an on-demand key, since a program that merely checks is
        // not waiting. Repeated looks, as in the loop below, count as waiting and bring the 'q'.
        firstLook = consoleKeyAvailable();
        while (!consoleKeyAvailable()) {
        }
        key = consoleReadKey();
        return 0;
    });
    EXPECT_FALSE(firstLook);
    EXPECT_EQ(key, 'q');
    // The wait was served from the script, so no key had to be made up.
    EXPECT_EQ(rig.console().keysMissing(), 0u);
}

TEST_F(DosConsole, read_key_waits_for_a_key_pressed_later) {
    static pc::Picos readAt;
    rig.console().pressAt(2 * pc::kPicosPerSecond, pc::Keystroke::enter());
    rig.run([](int, char**) {
        const uint8_t key = consoleReadKey();
        readAt = pc::Machine::current().now();
        return static_cast<int>(key);
    });
    EXPECT_EQ(rig.exitCode(), 0x0D);
    EXPECT_GE(readAt, 2 * pc::kPicosPerSecond);
    // A PC timer tick lasts about 54.9 ms, so 38 ticks are about 2.09 s: the read must return
    // within two ticks of the key at 2 s.
    EXPECT_LT(readAt, pc::tickTime(38));
}

TEST_F(DosConsole, type_ahead_holds_fifteen_keys) {
    static std::string read;
    read.clear();
    // 17 keys come while nothing reads. The first 15, 'a' to 'o', are kept; 'p' and 'q' are
    // dropped and counted.
    typeAt(kKeyTime, "abcdefghijklmnopq");
    rig.run([](int, char**) {
        idleUntil(kAfterKeys);
        while (consoleKeyAvailable()) {
            read.push_back(static_cast<char>(consoleReadKey()));
        }
        return 0;
    });
    EXPECT_EQ(read, "abcdefghijklmno");
    EXPECT_EQ(rig.machine().bios().keysDropped, 2u);
}

TEST_F(DosConsole, ctrl_alt_del_is_recorded_and_reboots_nothing) {
    rig.console().pressAt(kKeyTime, pc::Keystroke::ctrlAltDel());
    rig.run([](int, char**) {
        idleUntil(kAfterKeys);
        // 7 shows both that the program lived on and that the combination left no key in the
        // buffer; a key there would give 1.
        return consoleKeyAvailable() ? 1 : 7;
    });
    EXPECT_EQ(rig.exitCode(), 7);
    EXPECT_EQ(rig.machine().rebootRequests(), 1u);
}

// One row of the table: where output goes, the break flag, and how often the hook must then run.
struct BreakCheckCase {
    const char* name;
    bool stdoutIsConsole;
    bool breakFlag;
    uint32_t hookCalls;
};

class BreakCheckOnOutput : public ::testing::TestWithParam<BreakCheckCase> {};

TEST_P(BreakCheckOnOutput, follows_the_break_flag_and_where_output_goes) {
    static bool breakFlag;
    breakFlag = GetParam().breakFlag;
    // The choice of output is made when the rig is built, so this test makes its own rig instead
    // of using the DosConsole fixture.
    PcRigOptions options;
    options.stdoutIsConsole = GetParam().stdoutIsConsole;
    PcRig rig(options);
    rig.console().pressAt(kKeyTime, pc::Keystroke::ctrlC());
    rig.run([](int, char**) {
        dosSetBreakFlag(breakFlag);
        dosSetCtrlBreakHook([] { return 1; });
        idleUntil(kAfterKeys);
        // The only output call after the key press, and no input call is made, so the hook count
        // tells whether output alone checks for Ctrl-C.
        stdoutChar('x');
        return 0;
    });
    EXPECT_EQ(rig.machine().dos().hookCalls(), GetParam().hookCalls);
}

// Output to the console checks with the flag on or off; redirected output checks only with it on,
// so just the third row expects 0.
INSTANTIATE_TEST_SUITE_P(Cases, BreakCheckOnOutput,
                         ::testing::Values(BreakCheckCase{"console_flag_off", true, false, 1},
                                           BreakCheckCase{"console_flag_on", true, true, 1},
                                           BreakCheckCase{"redirected_flag_off", false, false, 0},
                                           BreakCheckCase{"redirected_flag_on", false, true, 1}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
