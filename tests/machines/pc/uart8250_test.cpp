/*
 * Checks the UART model at register level: the divisor latch, frame timing, interrupt conditions,
 * overrun, the OUT2 gate, loopback and a stopped baud generator. Guest code runs inside rig.run(),
 * where port accesses and spins advance the machine's simulated time, while a peer at the other
 * end of the line sends and receives characters. The tests compare what the guest reads with the
 * UART's own state and with the record of characters on the wire.
 */
#include "machines/pc/uart8250.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/link_rig.h"

namespace {

using uart::Register;

// Loads the divisor and leaves the line setting in force. DLAB has to be set first, because
// offsets 0 and 1 otherwise reach the data and interrupt enable registers, and the last write
// clears it again so that later data writes transmit. lineControl must therefore have bit 7 clear.
// For divisor 0x1234 the latch gets 0x34, then 0x12.
void program(LinkRig& rig, uint16_t divisor, uint8_t lineControl) {
    rig.out(Register::LineControl, static_cast<uint8_t>(uart::lcr::kDlab | lineControl));
    rig.out(Register::Data, static_cast<uint8_t>(divisor & 0xFF));
    rig.out(Register::InterruptEnable, static_cast<uint8_t>(divisor >> 8));
    rig.out(Register::LineControl, lineControl);
}

TEST(Uart8250, registers_read_back_and_the_latch_shares_offsets_0_and_1_under_dlab) {
    LinkRig rig;
    rig.run([&] {
        rig.out(Register::InterruptEnable, 0xFF);
        rig.out(Register::Scratch, 0x5A);
        rig.out(Register::ModemControl, 0xFF);
        // Comes after the interrupt enable write on purpose: the 0x12 written at offset 1 must
        // land in the latch and leave the enable bits alone.
        program(rig, 0x1234, 0x1B);
        rig.out(Register::LineControl, 0x80 | 0x1B);
        EXPECT_EQ(rig.in(Register::Data), 0x34);
        EXPECT_EQ(rig.in(Register::InterruptEnable), 0x12);
        rig.out(Register::LineControl, 0x1B);
        // Of the 0xFF written, only the four enable bits are kept; in the same way MCR keeps its
        // low five, 0x1F.
        EXPECT_EQ(rig.in(Register::InterruptEnable), 0x0F);
        EXPECT_EQ(rig.in(Register::LineControl), 0x1B);
        EXPECT_EQ(rig.in(Register::ModemControl), 0x1F);
        EXPECT_EQ(rig.in(Register::Scratch), 0x5A);
        EXPECT_EQ(portRead(0x3E8), 0xFF);  // no board at COM3 unless something is wired there
    });
    EXPECT_EQ(rig.board.find(0x3E8), nullptr);
}

struct FrameCase {
    const char* name;
    uint8_t lcr;
    // Length of the whole frame in bit times: start, data, parity if there is one, and stop bits.
    uint8_t bits;
    uint8_t sent;
    uint8_t arrives;  // what a receiver with the same setting gets
};

class Uart8250Frame : public testing::TestWithParam<FrameCase> {};

TEST_P(Uart8250Frame, sends_back_to_back_characters_one_frame_apart) {
    const FrameCase c = GetParam();
    LinkRig rig;
    rig.run([&] {
        program(rig, 3, c.lcr);
        // Must follow program(), so that the peer decodes with the setting just loaded.
        rig.peer.setReceiver(rig.uart().transmitterSetting());
        rig.out(Register::Data, c.sent);
        // The first byte has moved into the shift register and this one waits in THR, so neither
        // empty bit may be set in LSR.
        rig.out(Register::Data, c.sent);
        EXPECT_EQ(rig.in(Register::LineStatus) &
                      (uart::lsr::kHoldingEmpty | uart::lsr::kTransmitterEmpty),
                  0);
        // Both characters have to leave before the run ends, or the wire record would be
        // incomplete.
        EXPECT_TRUE(
            rig.spinUntil([&] { return (rig.uart().lsr() & uart::lsr::kTransmitterEmpty) != 0; }));
    });
    ASSERT_EQ(rig.wire().size(), 2u);
    // Start to start is exactly one frame, so no idle gap is allowed between the characters.
    EXPECT_EQ(rig.wire()[1].character.start - rig.wire()[0].character.start,
              c.bits * pc::bitTime(3));
    EXPECT_EQ(rig.peer.intactBytes(), (std::vector<uint8_t>{c.arrives, c.arrives}));
}

// Frame lengths are 1+8+1 = 10, 1+7+1+1 = 10, 1+8+1+2 = 12 and 1+5+1 = 7 bits. 0xC5 is 11000101 in
// binary, so seven data bits carry 0x45 and five carry 0x05.
INSTANTIATE_TEST_SUITE_P(Uart8250, Uart8250Frame,
                         testing::Values(FrameCase{"eight_n_one", 0x03, 10, 0xC5, 0xC5},
                                         FrameCase{"seven_e_one", 0x1A, 10, 0xC5, 0x45},
                                         FrameCase{"eight_o_two", 0x0F, 12, 0xC5, 0xC5},
                                         FrameCase{"five_n_one", 0x00, 7, 0xC5, 0x05}),
                         fwxtest::caseName);

TEST(Uart8250, transmitter_empty_interrupt_is_raised_and_cleared_as_the_chip_does) {
    LinkRig rig;
    rig.run([&] {
        program(rig, 2, uart::lcr::k8N1);
        rig.out(Register::ModemControl, uart::mcr::kOut2);
        EXPECT_EQ(rig.in(Register::InterruptIdent), uart::iir::kNonePending);

        // Enabling it with THR empty raises it at once; reading IIR that reports it clears it.
        rig.out(Register::InterruptEnable, uart::ier::kTransmitterEmpty);
        EXPECT_TRUE(rig.uart().irqOutputHigh());
        EXPECT_EQ(rig.in(Register::InterruptIdent), uart::iir::kTransmitterEmpty);
        EXPECT_EQ(rig.in(Register::InterruptIdent), uart::iir::kNonePending);
        EXPECT_FALSE(rig.uart().irqOutputHigh());

        // The first byte moves straight into the shift register, so THR is empty again; the
        // second fills THR, which clears the condition until the first character has gone.
        rig.out(Register::Data, 1);
        EXPECT_EQ(rig.uart().iirPeek(), uart::iir::kTransmitterEmpty);
        rig.out(Register::Data, 2);
        EXPECT_EQ(rig.uart().iirPeek(), uart::iir::kNonePending);
        const pc::Picos written = rig.machine.now();
        // Polls with iirPeek() because a port read of IIR that reports the condition would also
        // clear it.
        EXPECT_TRUE(
            rig.spinUntil([&] { return rig.uart().iirPeek() == uart::iir::kTransmitterEmpty; }));
        // A frame is 10 bits at divisor 2. The first character started slightly before the time
        // was taken, hence the microsecond of allowance.
        EXPECT_GE(rig.machine.now() - written, 10 * pc::bitTime(2) - pc::kPicosPerMicro);

        // Received data outranks it; with the byte read, it is reported again.
        rig.out(Register::InterruptEnable, uart::ier::kTransmitterEmpty | uart::ier::kReceivedData);
        rig.peer.send({0x77});
        EXPECT_TRUE(
            rig.spinUntil([&] { return rig.uart().iirPeek() == uart::iir::kReceivedData; }));
        EXPECT_EQ(rig.in(Register::Data), 0x77);
        EXPECT_EQ(rig.in(Register::InterruptIdent), uart::iir::kTransmitterEmpty);
    });
}

TEST(Uart8250, a_byte_arriving_before_the_last_was_read_replaces_it_and_sets_overrun) {
    LinkRig rig;
    uint8_t status = 0;
    uint8_t data = 0;
    uint8_t statusAgain = 0;
    rig.run([&] {
        program(rig, 2, uart::lcr::k8N1);
        rig.peer.send({0x01, 0x02});
        // Waits on the overrun counter without touching the ports, since reading the data register
        // in between would make room for the second byte.
        EXPECT_TRUE(rig.spinUntil([&] { return rig.uart().overruns() == 1; }));
        status = rig.in(Register::LineStatus);
        data = rig.in(Register::Data);
        // The first LSR read cleared the overrun bit and the data read cleared data ready, so both
        // are now gone.
        statusAgain = rig.in(Register::LineStatus);
    });
    EXPECT_EQ(status & (uart::lsr::kDataReady | uart::lsr::kOverrunError),
              uart::lsr::kDataReady | uart::lsr::kOverrunError);
    EXPECT_EQ(data, 0x02);
    EXPECT_EQ(statusAgain & (uart::lsr::kDataReady | uart::lsr::kOverrunError), 0);
}

TEST(Uart8250, out2_gates_the_irq_output_into_the_8259) {
    LinkRig rig;
    rig.run([&] {
        program(rig, 2, uart::lcr::k8N1);
        rig.out(Register::ModemControl, uart::mcr::kDtr | uart::mcr::kRts);
        rig.out(Register::InterruptEnable, uart::ier::kTransmitterEmpty);
        // The condition is pending inside the UART even with OUT2 off; only its way to the
        // interrupt controller is closed. Bit 3 of IRR (0x08) is IRQ 3.
        EXPECT_EQ(rig.uart().iirPeek(), uart::iir::kTransmitterEmpty);
        EXPECT_EQ(rig.machine.pic().irr() & 0x08, 0);
        rig.out(Register::ModemControl, uart::mcr::kDtr | uart::mcr::kRts | uart::mcr::kOut2);
        EXPECT_EQ(rig.machine.pic().irr() & 0x08, 0x08);  // masked, so it stays requested
    });
}

TEST(Uart8250, loopback_returns_the_byte_to_the_receiver_keeps_the_line_idle_and_the_irq_low) {
    LinkRig rig;
    uint8_t modemStatus = 0;
    uint8_t deltas = 0;
    uint8_t data = 0;
    // Starts true so that the final check passes only if the output was really sampled low.
    bool irqHigh = true;
    rig.run([&] {
        program(rig, 2, uart::lcr::k8N1);
        // Sets loopback together with the modem outputs, OUT2 included, so a low IRQ output below
        // is due to loopback and not to a closed gate.
        rig.out(Register::ModemControl, uart::mcr::kWritable);
        // CTS, DSR and DCD rose; RI reports only its trailing edge.
        deltas = rig.in(Register::ModemStatus)&uart::msr::kDeltas;
        rig.out(Register::InterruptEnable, uart::ier::kReceivedData);
        rig.out(Register::Data, 0xA5);
        EXPECT_TRUE(rig.spinUntil([&] { return (rig.uart().lsr() & uart::lsr::kDataReady) != 0; }));
        // Sampled before the data register is read, while the enabled received-data condition
        // still holds.
        irqHigh = rig.uart().irqOutputHigh();
        modemStatus = rig.in(Register::ModemStatus);
        data = rig.in(Register::Data);
    });
    EXPECT_EQ(data, 0xA5);
    EXPECT_EQ(deltas, uart::msr::kDeltaCts | uart::msr::kDeltaDsr | uart::msr::kDeltaDcd);
    // All four inputs follow the looped-back outputs, giving the high nibble 0xF0; the low nibble
    // is 0 because the earlier read cleared the deltas.
    EXPECT_EQ(modemStatus, 0xF0);
    EXPECT_FALSE(irqHigh);
    EXPECT_TRUE(rig.wire().empty());
}

TEST(Uart8250, divisor_zero_stops_the_baud_generator_until_a_divisor_is_loaded) {
    LinkRig rig;
    rig.run([&] {
        program(rig, 0, uart::lcr::k8N1);
        rig.out(Register::Data, 0x33);
        rig.peer.send({0x44});
        rig.spinFor(5 * pc::kPicosPerMilli);
        // The one record is the peer's 0x44 on its way in; the UART has sent nothing.
        EXPECT_TRUE(rig.wire().size() == 1 &&
                    rig.wire()[0].direction == pc::WireRecord::Direction::ToPc);
        // With no baud clock 0x33 stays in THR and 0x44 is never assembled, so neither bit is set.
        EXPECT_EQ(rig.in(Register::LineStatus) & (uart::lsr::kHoldingEmpty | uart::lsr::kDataReady),
                  0);
        // Loading a divisor releases the waiting byte, with no second data write. 5 ms is ample
        // for one 10-bit frame at divisor 2.
        program(rig, 2, uart::lcr::k8N1);
        rig.spinFor(5 * pc::kPicosPerMilli);
    });
    EXPECT_EQ(rig.peer.intactBytes(), (std::vector<uint8_t>{0x33}));
}

}  // namespace
