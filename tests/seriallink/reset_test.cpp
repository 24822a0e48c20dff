// The serial link's reset between runs: a run that ended with everything in use leaves the
// next run the link as it was at load time.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "platform/pc_hardware.h"
#include "seriallink/link.h"
#include "seriallink/link_state.h"
#include "support/link_rig.h"

namespace {

TEST(SerialLinkReset, a_run_ended_with_the_link_open_leaves_the_next_run_a_fresh_link) {
    LinkRig rig;
    rig.run([&] {
        keyboardLock();
        linkOpen();
        honourPeerFlowControl.store(1);
        for (uint8_t i = 0; i < 20; ++i) {
            linkQueueByte(static_cast<uint8_t>(i + 1));
        }
        TickTimers.ticksTimeout.store(100);
        TickTimers.ticksDelay.store(200);
        TickTimers.ticksIdle.store(300);
        // The program ends here, without closing the link or unlocking the keyboard.
    });

    serialLinkReset();
    EXPECT_EQ(linkTxPending(), 0);
    EXPECT_EQ(RxRing.writePos.load(), RxRing.readPos.load());
    EXPECT_TRUE(std::all_of(std::begin(TxRing.storage), std::end(TxRing.storage),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(txBusy.load(), 0);
    EXPECT_EQ(peerPaused.load(), 0);
    EXPECT_EQ(honourPeerFlowControl.load(), 0);
    EXPECT_EQ(
        TickTimers.ticksTimeout.load() + TickTimers.ticksDelay.load() + TickTimers.ticksIdle.load(),
        0);
    EXPECT_EQ(savedTickVector, nullptr);

    // The next run's open and lock install the link's handlers again, and its close and unlock
    // put back the handlers of the machine that run found.
    InterruptHandler uartVector = nullptr;
    InterruptHandler keyboardVector = nullptr;
    InterruptHandler tickVector = nullptr;
    InterruptHandler uartAfter = nullptr;
    InterruptHandler keyboardAfter = nullptr;
    InterruptHandler uartBefore = nullptr;
    InterruptHandler keyboardBefore = nullptr;
    const uint8_t uartVectorNumber = static_cast<uint8_t>(pic::kVectorBase + rig.settings.irq);
    rig.run([&] {
        uartBefore = vectorRead(uartVectorNumber);
        keyboardBefore = vectorRead(vectors::kKeyboard);
        keyboardLock();
        linkOpen();
        uartVector = vectorRead(uartVectorNumber);
        keyboardVector = vectorRead(vectors::kKeyboard);
        tickVector = vectorRead(vectors::kUserTick);
        linkClose();
        keyboardUnlock();
        uartAfter = vectorRead(uartVectorNumber);
        keyboardAfter = vectorRead(vectors::kKeyboard);
    });
    EXPECT_EQ(uartVector, linkIsr);
    EXPECT_EQ(keyboardVector, keyboardIsr);
    EXPECT_EQ(tickVector, tickHook);
    EXPECT_EQ(uartAfter, uartBefore);
    EXPECT_EQ(keyboardAfter, keyboardBefore);
}

}  // namespace
