/*
 * Checks the countdown timers that the link drives from the PC's timer tick, and the keyboard
 * lock. The timers move only between linkOpen and linkClose, which put the link's hook on the tick
 * vector and take it off again. Each test runs a lambda as the program on a simulated machine and
 * spins virtual time until a counter or a moment is reached.
 */
#include <gtest/gtest.h>

#include "machines/pc/time.h"
#include "seriallink/link.h"
#include "support/link_rig.h"

namespace {

// The number of timer ticks that have come by `t`.
int64_t ticksBy(pc::Picos t) {
    // Only an estimate, since tickTime(n) need not be exactly n times tickTime(1). The loops below
    // correct it either way, to the largest n whose tick has come by t.
    int64_t n = t / pc::tickTime(1);
    while (pc::tickTime(n + 1) <= t) {
        ++n;
    }
    while (n > 0 && pc::tickTime(n) > t) {
        --n;
    }
    return n;
}

TEST(TickTimers, two_and_180_set_together_expire_178_ticks_apart_and_stay_at_zero) {
    LinkRig rig;
    int64_t delayExpired = 0;
    int64_t timeoutExpired = 0;
    uint16_t idleAfter = 9;
    rig.run([&] {
        linkOpen();
        TickTimers.ticksDelay.store(2);
        TickTimers.ticksTimeout.store(180);
        EXPECT_TRUE(rig.spinUntil([] { return TickTimers.ticksDelay.load() == 0; },
                                  20 * pc::kPicosPerSecond));
        // Taken as a tick number rather than a time, so the few instructions spent noticing the
        // zero do not blur the difference of 180 - 2.
        delayExpired = ticksBy(rig.machine.now());
        EXPECT_TRUE(rig.spinUntil([] { return TickTimers.ticksTimeout.load() == 0; },
                                  20 * pc::kPicosPerSecond));
        timeoutExpired = ticksBy(rig.machine.now());
        // Lets the hook run on with counters already at zero, where a plain decrement would wrap.
        rig.spinFor(pc::tickTime(3));
        idleAfter = TickTimers.ticksIdle.load();
        EXPECT_EQ(TickTimers.ticksDelay.load(), 0);
        linkClose();
    });
    EXPECT_EQ(timeoutExpired - delayExpired, 178);
    EXPECT_EQ(idleAfter, 0);  // never wraps to 65535
}

TEST(TickTimers, counters_do_not_move_while_the_link_is_closed) {
    LinkRig rig;
    uint16_t beforeOpen = 0;
    uint16_t afterClose = 0;
    rig.run([&] {
        TickTimers.ticksTimeout.store(5);
        // Ten ticks are twice what the counter of 5 would need to expire if it were running.
        rig.spinFor(pc::tickTime(10));
        beforeOpen = TickTimers.ticksTimeout.load();
        linkOpen();
        linkClose();
        TickTimers.ticksTimeout.store(5);
        rig.spinFor(pc::tickTime(10));
        afterClose = TickTimers.ticksTimeout.load();
    });
    EXPECT_EQ(beforeOpen, 5);
    EXPECT_EQ(afterClose, 5);
}

uint32_t chainedTicks = 0;
void countingTickHandler() {
    ++chainedTicks;
}

TEST(TickTimers, the_hook_passes_every_tick_on_to_the_handler_it_replaced) {
    LinkRig rig;
    chainedTicks = 0;
    rig.run([&] {
        // Keeps a tick from arriving while the vector is being changed. The handler goes in before
        // linkOpen so that it is the one the hook saves and calls.
        interruptsDisable();
        vectorWrite(0x1C, countingTickHandler);
        interruptsEnable();
        linkOpen();
        TickTimers.ticksTimeout.store(10);
        rig.spinUntil([] { return TickTimers.ticksTimeout.load() == 0; }, 5 * pc::kPicosPerSecond);
        linkClose();
    });
    // A counter of 10 reaches zero on the tenth tick, and the link closes before an eleventh.
    EXPECT_EQ(chainedTicks, 10u);
}

TEST(KeyboardLock, swallows_every_key_while_locked_and_leaves_vector_9_as_found) {
    LinkRig rig;
    pc::CapturedConsole& console = rig.console();
    // In ticks: lock at 2, four keys at 3 to 6, unlock at 10, 'b' at 12, read at 13.
    const pc::Picos lockedFrom = pc::tickTime(2);
    console.pressAt(lockedFrom + pc::tickTime(1), pc::Keystroke::ofChar('a'));
    console.pressAt(lockedFrom + pc::tickTime(2), pc::Keystroke::ctrlC());
    console.pressAt(lockedFrom + pc::tickTime(3), pc::Keystroke::ctrlBreak());
    console.pressAt(lockedFrom + pc::tickTime(4), pc::Keystroke::ctrlAltDel());
    const pc::Picos unlockedAt = lockedFrom + pc::tickTime(8);
    console.pressAt(unlockedAt + pc::tickTime(2), pc::Keystroke::ofChar('b'));

    bool availableAfterLock = true;
    uint8_t keyAfterUnlock = 0;
    uint32_t eoiForEmptyController = 0;
    const int exitCode = rig.run([&] {
        const InterruptHandler found = vectorRead(0x09);
        rig.spinUntil([&] { return rig.machine.now() >= lockedFrom; });
        keyboardLock();
        EXPECT_EQ(vectorRead(0x09), &keyboardIsr);

        // With nothing in the controller the handler reads no data and still ends the interrupt.
        const uint32_t eois = rig.machine.pic().eoiCount();
        // Called directly, without a key, to show that the interrupt is ended even when there is
        // nothing to read.
        interruptCall(keyboardIsr);
        eoiForEmptyController = rig.machine.pic().eoiCount() - eois;

        rig.spinUntil([&] { return rig.machine.now() >= unlockedAt; });
        keyboardUnlock();
        EXPECT_EQ(vectorRead(0x09), found);
        // Asked before 'b' is pressed, so a key found here would be one that got through the lock.
        availableAfterLock = consoleKeyAvailable();
        rig.spinUntil([&] { return rig.machine.now() >= unlockedAt + pc::tickTime(3); });
        keyAfterUnlock = consoleReadKey();
    });
    EXPECT_EQ(exitCode, 0);  // no break reached DOS
    EXPECT_FALSE(availableAfterLock);
    EXPECT_EQ(rig.machine.rebootRequests(), 0u);
    EXPECT_EQ(eoiForEmptyController, 1u);
    EXPECT_EQ(keyAfterUnlock, 'b');
}

}  // namespace
