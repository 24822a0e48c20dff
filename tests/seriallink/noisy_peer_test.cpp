// Runs of the link against a peer that sends random bytes at random rates and times, floods
// and XON/XOFF included, while the program streams as the image streamer does. The peer
// listens at the link's own rate, so whatever the line brings in, what goes out must reach it
// intact, once, in order.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "protocol/protocol.h"
#include "seriallink/link.h"
#include "seriallink/link_state.h"
#include "support/link_rig.h"

namespace {

constexpr uint8_t kDivisors[] = {12, 6, 3, 2, 1};
constexpr size_t kStreamBytes = 3000;
constexpr uint16_t kStallTicks = 18;

struct NoisyRun {
    bool honour = false;
    bool stalled = false;
    size_t queued = 0;
    uint16_t pendingAtClose = 0;
    size_t received = 0;
    uint16_t dropped = 0;
    bool restored = false;
};

uint32_t below(std::mt19937& random, uint32_t n) {
    return static_cast<uint32_t>(random() % n);
}

// Random traffic towards the PC: short bursts and a few floods, at any of the five rates,
// spread over about the time the stream takes at the link's rate.
void scheduleNoise(pc::ScriptedPeer& peer, std::mt19937& random, uint8_t divisor) {
    pc::Picos at = 0;
    for (int burst = 0; burst < 24; ++burst) {
        at += static_cast<pc::Picos>(below(random, 25u * divisor)) * pc::kPicosPerMilli;
        const bool flood = burst % 6 == 5;
        std::vector<uint8_t> bytes(1 + below(random, flood ? 3000u : 40u));
        for (uint8_t& b : bytes) {
            const uint32_t r = below(random, 10);
            b = r == 0 ? kXoff : r == 1 ? kXon : static_cast<uint8_t>(random());
        }
        peer.sendAt(at, bytes, pc::lineSetting8N1(kDivisors[below(random, 5)]));
    }
}

NoisyRun streamAgainstNoise(LinkRig& rig, const std::vector<uint8_t>& stream, bool honour) {
    NoisyRun r;
    r.honour = honour;
    rig.run([&] {
        const InterruptHandler irqFound = vectorRead(0x0B);
        const InterruptHandler tickFound = vectorRead(0x1C);
        const uint8_t maskFound = portRead(0x21);
        linkOpen();
        honourPeerFlowControl.store(honour ? 1 : 0);
        uint8_t b = 0;
        while (r.queued < stream.size() && !r.stalled) {
            const bool full = linkQueueByte(stream[r.queued++]);
            linkKick();
            if (full) {
                TickTimers.ticksTimeout.store(kStallTicks);
                while (linkTxPending() > kSendWindow && !r.stalled) {
                    linkKick();
                    r.stalled = TickTimers.ticksTimeout.load() == 0;
                }
            }
            // Taken only now and then, so that a flood can fill RxRing.
            if (r.queued % 2048 == 0) {
                while (linkReceiveByte(b) == -1) {
                    ++r.received;
                }
            }
        }
        TickTimers.ticksTimeout.store(2);
        while (linkTxPending() != 0 && TickTimers.ticksTimeout.load() != 0) {
            linkKick();
        }
        while (linkReceiveByte(b) == -1) {
            ++r.received;
        }
        r.pendingAtClose = linkTxPending();
        r.dropped = linkRxDropped();
        linkClose();
        r.restored = vectorRead(0x0B) == irqFound && vectorRead(0x1C) == tickFound &&
                     portRead(0x21) == maskFound && rig.machine.interruptFlag();
        rig.spinFor(5 * pc::kPicosPerMilli);  // the last characters reach the peer
    });
    return r;
}

TEST(LinkUnderNoise, every_run_ends_restored_and_sends_each_byte_once_in_order) {
    bool someRunOverflowed = false;
    bool someRunStalled = false;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const uint8_t divisor = kDivisors[below(random, 5)];
        LinkRig rig(2, divisor);
        scheduleNoise(rig.peer, random, divisor);
        std::vector<uint8_t> stream(kStreamBytes);
        for (uint8_t& b : stream) {
            b = static_cast<uint8_t>(random());
        }
        const NoisyRun r = streamAgainstNoise(rig, stream, seed % 2 == 0);

        EXPECT_TRUE(r.restored);
        // Without flow control nothing may stop the transmitter, however busy the receiver.
        if (!r.honour) {
            EXPECT_FALSE(r.stalled);
            EXPECT_EQ(r.queued, kStreamBytes);
            EXPECT_EQ(r.pendingAtClose, 0);
        }
        someRunOverflowed = someRunOverflowed || r.dropped > 0;
        someRunStalled = someRunStalled || r.stalled;
        size_t fromPc = 0;
        for (const pc::WireRecord& w : rig.wire()) {
            fromPc += w.direction == pc::WireRecord::Direction::FromPc ? 1 : 0;
        }
        EXPECT_EQ(fromPc, r.queued - r.pendingAtClose);
        EXPECT_EQ(rig.peer.intactBytes(),
                  std::vector<uint8_t>(stream.begin(),
                                       stream.begin() + static_cast<std::ptrdiff_t>(fromPc)));
        EXPECT_EQ(rig.peer.arrivals().size(), fromPc);
    }
    // The seeds reach a full receive queue and an XOFF that no XON follows.
    EXPECT_TRUE(someRunOverflowed);
    EXPECT_TRUE(someRunStalled);
}

}  // namespace
