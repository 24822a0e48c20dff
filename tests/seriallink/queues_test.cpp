/*
 * Exercises the link's transmit and receive rings: the window threshold, wrapping, XON/XOFF, one
 * interrupt with two causes, and overflow. Most tests hand a lambda to LinkRig, which runs it as
 * the program on a simulated machine; there the link is opened, bytes are queued or sent by the
 * scripted peer, virtual time is spun forward so that interrupts can move them, and the link is
 * closed. Results are captured in locals and compared after the run. The rings and flags are
 * globals, so the threshold test, which has no rig, resets them itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "seriallink/link.h"
#include "seriallink/link_state.h"
#include "support/case_name.h"
#include "support/link_rig.h"

namespace {

// Empties the receive ring in arrival order. It does not wait for bytes still on the line, so
// callers spin the machine first.
std::vector<uint8_t> takeAll() {
    std::vector<uint8_t> bytes;
    uint8_t b = 0;
    while (linkReceiveByte(b) == LINK_MOVED) {
        bytes.push_back(b);
    }
    return bytes;
}

struct WindowCase {
    const char* name;
    uint16_t pending;
    bool full;
};

class WindowThreshold : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowThreshold, reports_full_only_with_more_than_ten_bytes_pending) {
    // The link is not opened in this test, so nothing drains the ring and the pending count equals
    // the number of calls. The reset at the end keeps these bytes out of the next test.
    serialLinkReset();
    bool full = false;
    for (uint16_t i = 0; i < GetParam().pending; ++i) {
        // Overwritten on each pass, so the last call alone decides: the tenth byte still reports
        // false and the eleventh reports true.
        full = linkQueueByte(static_cast<uint8_t>(i));
    }
    EXPECT_EQ(full, GetParam().full);
    serialLinkReset();
}

// The two large cases check that the answer stays true when the ring is filled to its limit, where
// wrapped positions could make it look empty.
INSTANTIATE_TEST_SUITE_P(Queues, WindowThreshold,
                         testing::Values(WindowCase{"one", 1, false}, WindowCase{"ten", 10, false},
                                         WindowCase{"eleven", 11, true},
                                         WindowCase{"ring_nearly_full", 8191, true},
                                         WindowCase{"ring_overfilled", 8192, true}),
                         fwxtest::caseName);

TEST(Queues, a_byte_queued_past_the_window_still_goes_out_when_the_transmitter_resumes) {
    LinkRig rig;
    rig.run([&] {
        // Nothing kicks the transmitter while the window fills.
        for (uint8_t i = 0; i < 10; ++i) {
            EXPECT_FALSE(linkQueueByte(i)) << int(i);
        }
        EXPECT_TRUE(linkQueueByte(10));
        // The result reports a full window, not a refused byte: the count below is 10 + 1 + 1 =
        // 12. A caller that queued the byte again on this result would send it twice.
        EXPECT_EQ(linkSendByte(0x100 | 11), LINK_NOT_MOVED);  // only the low 8 bits are queued
        EXPECT_EQ(linkTxPending(), 12);

        // Opening must keep what was queued beforehand. One kick then starts the transmitter, and
        // interrupts carry the rest.
        linkOpen();
        linkKick();
        EXPECT_TRUE(rig.spinUntil([&] { return rig.peer.arrivals().size() == 12; }));
        linkClose();
    });
    EXPECT_EQ(rig.peer.intactBytes(), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(Queues, both_rings_deliver_in_order_across_their_wrap) {
    LinkRig rig;
    const std::vector<uint8_t> sent = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    std::vector<uint8_t> received;
    rig.run([&] {
        // Equal positions mean an empty ring, here moved close to its end before any interrupt can
        // use it. Three of the six bytes sent fit before the wrap, leaving readPos at 3; on the
        // receive side two fit, leaving it at 4.
        TxRing.writePos.reset(kTxRingSize - 3);
        TxRing.readPos.reset(kTxRingSize - 3);
        RxRing.writePos.reset(kRxRingSize - 2);
        RxRing.readPos.reset(kRxRingSize - 2);
        linkOpen();
        for (uint8_t b : sent) {
            EXPECT_EQ(linkSendByte(b), LINK_MOVED);
        }
        rig.peer.send(sent);
        EXPECT_TRUE(rig.spinUntil([&] { return rig.peer.arrivals().size() == sent.size(); }));
        // The wait above covers outgoing bytes only; this gives the peer's last bytes time to
        // arrive.
        rig.spinFor(pc::kPicosPerMilli);
        received = takeAll();
        linkClose();
        EXPECT_EQ(TxRing.readPos.load(), 3);
        EXPECT_EQ(RxRing.readPos.load(), 4);
    });
    EXPECT_EQ(rig.peer.intactBytes(), sent);
    EXPECT_EQ(received, sent);
}

TEST(Queues, xon_and_xoff_are_data_until_flow_control_is_honoured_then_never) {
    LinkRig rig;
    const std::vector<uint8_t> stream = {0x41, kXoff, kXon, 0x42, kXoff};
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    // Starts at a value the flag does not take, so a run that stopped early could not pass.
    uint8_t pausedBefore = 9;
    uint8_t pausedAfter = 9;
    rig.run([&] {
        linkOpen();
        rig.peer.send(stream);
        rig.spinFor(5 * pc::kPicosPerMilli);
        before = takeAll();
        pausedBefore = peerPaused.load();

        honourPeerFlowControl.store(1);
        rig.peer.send(stream);
        rig.spinFor(5 * pc::kPicosPerMilli);
        after = takeAll();
        pausedAfter = peerPaused.load();
        linkClose();
    });
    EXPECT_EQ(before, stream);
    EXPECT_EQ(pausedBefore, 0);
    // The same five bytes now yield two: the control bytes are consumed, and the last of them,
    // XOFF, leaves the link paused.
    EXPECT_EQ(after, (std::vector<uint8_t>{0x41, 0x42}));
    EXPECT_EQ(pausedAfter, 1);
}

// At 57,600 bit/s: linkKick puts byte 0 in the shift register and the interrupt at once puts
// byte 1 in THR. The peer answers byte 0 (complete at 9.5 bit times) with XOFF, which is
// served at 19 bit times, while byte 1 is on the wire and byte 2 waits in THR. Byte 2 still
// goes out; the transmitter-empty interrupt after it sends nothing more.
TEST(Queues, xoff_stops_at_the_next_transmit_decision_and_xon_waits_for_a_kick) {
    LinkRig rig;
    bool answered = false;
    rig.peer.onArrival([&](const pc::ScriptedPeer::Arrival&) {
        // Answers the first byte only. An XOFF for every arrival would pause the link again after
        // the XON below.
        if (!answered) {
            answered = true;
            rig.peer.send({kXoff});
        }
    });
    rig.run([&] {
        linkOpen();
        honourPeerFlowControl.store(1);
        for (uint8_t i = 0; i < 6; ++i) {
            linkSendByte(i);
        }
        rig.spinFor(10 * pc::kPicosPerMilli);
        EXPECT_EQ(rig.peer.arrivals().size(), 3u);
        EXPECT_EQ(linkTxPending(), 3);
        // With the transmitter idle there is no further interrupt to resume from, which is why XON
        // alone sends nothing and a kick is needed.
        EXPECT_EQ(txBusy.load(), 0);

        linkKick();  // paused: writes nothing, though bytes are queued
        rig.spinFor(10 * pc::kPicosPerMilli);
        EXPECT_EQ(rig.peer.arrivals().size(), 3u);

        rig.peer.send({kXon});
        EXPECT_TRUE(rig.spinUntil([&] { return peerPaused.load() == 0; }));
        rig.spinFor(10 * pc::kPicosPerMilli);
        EXPECT_EQ(rig.peer.arrivals().size(), 3u);

        linkKick();
        EXPECT_TRUE(rig.spinUntil([&] { return rig.peer.arrivals().size() == 6; }));
        linkClose();
    });
    EXPECT_EQ(rig.peer.intactBytes(), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
}

uint32_t isrEntries = 0;
uint32_t eoisPerEntry = 0;

// Wraps the real handler to count end-of-interrupt commands. It keeps the last entry's count,
// which is enough because the test also requires exactly one entry.
void countingIsr() {
    ++isrEntries;
    const uint32_t before = pc::Machine::current().pic().eoiCount();
    linkIsr();
    eoisPerEntry = pc::Machine::current().pic().eoiCount() - before;
}

TEST(Queues, one_interrupt_serves_received_data_and_transmitter_empty_before_one_eoi) {
    LinkRig rig;
    isrEntries = 0;
    std::vector<uint8_t> received;
    uint8_t busyAfter = 9;
    rig.run([&] {
        linkOpen();
        // Holds interrupts off so that both conditions are pending together. The vector is
        // replaced after linkOpen, which installs linkIsr there.
        interruptsDisable();
        vectorWrite(0x0B, countingIsr);
        linkSendByte(0x55);  // the transmitter-empty condition is pending at once
        rig.peer.send({0x66});
        EXPECT_TRUE(rig.spinUntil([&] { return (rig.uart().lsr() & uart::lsr::kDataReady) != 0; }));
        // The UART reports received data ahead of transmitter-empty, so the handler must look
        // again after the first cause to find the second.
        EXPECT_EQ(rig.uart().iirPeek(), uart::iir::kReceivedData);
        interruptsEnable();
        rig.spinFor(pc::kPicosPerMilli);
        received = takeAll();
        busyAfter = txBusy.load();
        linkClose();
    });
    EXPECT_EQ(isrEntries, 1u);
    EXPECT_EQ(eoisPerEntry, 1u);
    EXPECT_EQ(received, (std::vector<uint8_t>{0x66}));
    EXPECT_EQ(busyAfter, 0);
}

TEST(Queues, receive_ring_past_2047_unread_bytes_drops_the_newest) {
    // Divisor 1, 115,200 bit/s, shortens the time needed to fill the ring.
    LinkRig rig(2, 1);
    std::vector<uint8_t> sent(kRxRingSize + 1);
    for (size_t i = 0; i < sent.size(); ++i) {
        // The i / 256 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 and byte
        // 2048 is 8, so an overwritten slot would show.
        sent[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    std::vector<uint8_t> received;
    uint16_t dropped = 0;
    int16_t emptyResult = 9;
    uint8_t untouched = 0xEE;
    rig.run([&] {
        linkOpen();
        rig.peer.send(sent);
        EXPECT_TRUE(rig.spinUntil([&] { return !rig.peer.sending(); }));
        rig.spinFor(pc::kPicosPerMilli);
        received = takeAll();
        dropped = linkRxDropped();
        emptyResult = linkReceiveByte(untouched);
        linkClose();
    });
    EXPECT_EQ(received, std::vector<uint8_t>(sent.begin(), sent.begin() + kRxRingSize - 1));
    // One slot stays free to tell full from empty, so of 2049 bytes sent 2047 are kept and 2
    // dropped.
    EXPECT_EQ(dropped, 2);
    EXPECT_EQ(emptyResult, 0);
    EXPECT_EQ(untouched, 0xEE);
}

}  // namespace
