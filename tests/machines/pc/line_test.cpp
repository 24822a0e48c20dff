#include "machines/pc/line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "machines/pc/scripted_peer.h"
#include "support/case_name.h"
#include "support/link_rig.h"

namespace {

using uart::Register;

void program(LinkRig& rig, uint16_t divisor) {
    rig.out(Register::LineControl, uart::lcr::kDlab);
    rig.out(Register::Data, static_cast<uint8_t>(divisor));
    rig.out(Register::InterruptEnable, 0);
    rig.out(Register::LineControl, uart::lcr::k8N1);
}

TEST(SerialLine, a_receiver_at_the_same_rate_gets_the_byte_intact_at_its_stop_bit) {
    LinkRig rig(2, 12);
    pc::Picos start = 0;
    rig.run([&] {
        program(rig, 12);
        start = rig.machine.now();
        rig.out(Register::Data, 0x5A);
        rig.spinFor(5 * pc::kPicosPerMilli);
    });
    ASSERT_EQ(rig.peer.arrivals().size(), 1u);
    const pc::ScriptedPeer::Arrival a = rig.peer.arrivals()[0];
    EXPECT_EQ(a.data, 0x5A);
    EXPECT_FALSE(a.framingError);
    EXPECT_EQ(a.at, rig.wire()[0].character.start + pc::bitTime(12) * 19 / 2);
    EXPECT_LE(rig.wire()[0].character.start - start, pc::kPicosPerMicro);
}

struct MismatchCase {
    const char* name;
    uint16_t senderDivisor;
    uint16_t receiverDivisor;
};

class SerialLineMismatch : public testing::TestWithParam<MismatchCase> {};

std::vector<pc::ScriptedPeer::Arrival> sendAtMismatchedRate(const MismatchCase& c,
                                                            const std::vector<uint8_t>& bytes) {
    LinkRig rig(2, c.receiverDivisor);
    rig.run([&] {
        program(rig, c.senderDivisor);
        for (uint8_t b : bytes) {
            rig.out(Register::Data, b);
            rig.spinUntil([&] { return (rig.uart().lsr() & uart::lsr::kHoldingEmpty) != 0; });
        }
        rig.spinFor(10 * pc::kPicosPerMilli);
    });
    return rig.peer.arrivals();
}

TEST_P(SerialLineMismatch, gets_the_same_garbage_every_time) {
    const std::vector<uint8_t> sent = {0x55, 0xA3, 0x0F, 0x5A};
    const auto first = sendAtMismatchedRate(GetParam(), sent);
    const auto second = sendAtMismatchedRate(GetParam(), sent);
    std::vector<uint8_t> clean;
    for (const auto& a : first) {
        if (!a.framingError) {
            clean.push_back(a.data);
        }
    }
    EXPECT_NE(clean, sent);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].data, second[i].data);
        EXPECT_EQ(first[i].framingError, second[i].framingError);
        EXPECT_EQ(first[i].at, second[i].at);
    }
}

INSTANTIATE_TEST_SUITE_P(SerialLine, SerialLineMismatch,
                         testing::Values(MismatchCase{"19200_heard_at_9600", 6, 12},
                                         MismatchCase{"9600_heard_at_19200", 12, 6},
                                         MismatchCase{"115200_heard_at_57600", 1, 2}),
                         fwxtest::caseName);

// A 0x00 at 19,200 bit/s holds the line at space for 4.5 bit times of 9,600: the slow
// receiver sees its start bit and three zero data bits, then a marking line.
TEST(SerialLine, slow_receiver_sampling_follows_the_waveform) {
    const auto arrivals = sendAtMismatchedRate({"", 6, 12}, {0x00});
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].data, 0xF8);
    EXPECT_FALSE(arrivals[0].framingError);
}

// Zeros back to back at 115,200 bit/s hold the line at space for nine of every ten of their
// bits. A receiver at divisor 13 spans thirteen of their bit times with one of its own, and
// thirteen characters with a frame, more than the line first keeps room for. From a start bit
// its samples fall 6.5, 19.5, 32.5 ... 123.5 of them on: only data bit 0 lands on a stop bit,
// and its own stop bit on a space; the next frame begins thirteen characters on, in step.
TEST(SerialLine, a_receiver_at_a_thirteenth_of_the_rate_hears_a_run_of_zeros_frame_by_frame) {
    LinkRig rig(2, 13);
    rig.run([&] {
        program(rig, 1);
        for (int i = 0; i < 39; ++i) {
            rig.out(Register::Data, 0x00);
            rig.spinUntil([&] { return (rig.uart().lsr() & uart::lsr::kHoldingEmpty) != 0; });
        }
        rig.spinFor(10 * pc::kPicosPerMilli);
    });
    ASSERT_EQ(rig.wire().size(), 39u);
    const auto& arrivals = rig.peer.arrivals();
    ASSERT_EQ(arrivals.size(), 3u);
    for (size_t i = 0; i < arrivals.size(); ++i) {
        EXPECT_EQ(arrivals[i].data, 0x01) << i;
        EXPECT_TRUE(arrivals[i].framingError) << i;
    }
}

TEST(SerialLine, a_receiver_that_does_not_clock_hears_nothing) {
    LinkRig rig(2, 12);
    rig.peer.setReceiver(pc::LineSetting{});
    rig.run([&] {
        program(rig, 12);
        rig.out(Register::Data, 0x41);
        rig.spinFor(5 * pc::kPicosPerMilli);
    });
    EXPECT_TRUE(rig.peer.arrivals().empty());
    EXPECT_EQ(rig.wire().size(), 1u);
}

TEST(SerialLine, the_wire_log_reads_as_one_line_per_character_with_time_direction_rate_and_byte) {
    LinkRig rig(2, 6);
    rig.run([&] {
        rig.spinFor(pc::kPicosPerMilli);
        program(rig, 6);
        rig.out(Register::Data, 0x0D);
        rig.spinFor(2 * pc::kPicosPerMilli);
        rig.peer.send({0xE2});
        rig.spinFor(2 * pc::kPicosPerMilli);
    });
    const std::string text = rig.port.line->wireLogText();
    ASSERT_EQ(rig.wire().size(), 2u);
    EXPECT_NE(text.find(" PC>  19200 8N1 0D\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" PC<  19200 8N1 E2\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(0, 10), "     0.001") << text;
}

// A receiver that autobauds: it samples each frame at the setting it was sent with.
struct AutobaudingReceiver : pc::LineEndpoint {
    struct Heard {
        uint8_t data;
        bool framingError;
        pc::LineSetting sent;
    };
    std::vector<Heard> heard;

    pc::LineSetting receiverSetting(const pc::LineSetting& sent) const override { return sent; }
    void receive(uint8_t data, bool framingError, const pc::LineSetting& sent) override {
        heard.push_back({data, framingError, sent});
    }
};

// A machine with a line whose PC side autobauds, and a scripted peer at its far side.
struct AutobaudLine {
    AutobaudLine()
        : machine(pc::MachineConfig{}, std::make_unique<pc::CapturedConsole>()),
          line(machine),
          peer(machine, line, &receiver, pc::lineSetting8N1(12)) {}
    pc::Machine machine;
    pc::SerialLine line;
    AutobaudingReceiver receiver;
    pc::ScriptedPeer peer;
};

TEST(SerialLine, hands_the_receiver_the_setting_each_character_was_sent_with) {
    AutobaudLine rig;
    pc::LineSetting sevenEvenOne = pc::lineSetting8N1(6);
    sevenEvenOne.format.dataBits = 7;
    sevenEvenOne.format.parity = pc::FrameFormat::Parity::Even;
    const pc::LineSetting settings[] = {pc::lineSetting8N1(12), sevenEvenOne,
                                        pc::lineSetting8N1(1)};
    const uint8_t bytes[] = {0x41, 0x55, 0xC3};
    for (size_t i = 0; i < 3; ++i) {
        rig.peer.sendAt(0, {bytes[i]}, settings[i]);
    }
    rig.machine.advanceTo(10 * pc::kPicosPerMilli);

    ASSERT_EQ(rig.receiver.heard.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.receiver.heard[i].data, bytes[i]) << i;
        EXPECT_FALSE(rig.receiver.heard[i].framingError) << i;
        EXPECT_EQ(rig.receiver.heard[i].sent, settings[i]) << i;
    }
}

TEST(SerialLine, keeps_no_wire_log_unless_asked_but_counts_every_character) {
    AutobaudLine rig;
    rig.peer.send({0x01});
    rig.machine.advanceTo(2 * pc::kPicosPerMilli);
    EXPECT_TRUE(rig.line.wireLog().empty());
    EXPECT_EQ(rig.line.characters(), 1u);  // counted all the same
    rig.line.keepWireLog(true);
    rig.peer.send({0x02});
    rig.machine.advanceTo(4 * pc::kPicosPerMilli);
    ASSERT_EQ(rig.line.wireLog().size(), 1u);
    EXPECT_EQ(rig.line.wireLog()[0].character.data, 0x02);
    EXPECT_EQ(rig.line.characters(), 2u);
    EXPECT_EQ(rig.receiver.heard.size(), 2u);
}

}  // namespace
