// Runs that end in the first handshake: when they end, and how they leave the UART.
#include <gtest/gtest.h>

#include "expected_output.h"
#include "machines/pc/uart8250.h"
#include "scenario_rig.h"
#include "support/case_name.h"

namespace scenario {
namespace {

// The number of the last timer tick at or before `at`.
int64_t tickAtOrBefore(pc::Picos at) {
    int64_t n = 0;
    while (pc::tickTime(n + 1) <= at) {
        ++n;
    }
    return n;
}

struct HandshakeFailure {
    const char* name;
    const char* modemOptions;
    int ticksToEnd;  // from the tick before the wake sequence to the end of the handshake
};

class FirstHandshakeFails : public testing::TestWithParam<HandshakeFailure> {};

TEST_P(FirstHandshakeFails, leaves_the_uart_at_9600) {
    ScenarioRig rig(GetParam().modemOptions);
    EXPECT_EQ(rig.run({"/q"}), 15);
    EXPECT_EQ(rig.pc().stdoutBytes(), kLooking + error(15, "Handshake failed"));
    EXPECT_EQ(rig.uart().divisor(), 12);
}

TEST_P(FirstHandshakeFails, ends_on_the_tick_the_budget_runs_out) {
    ScenarioRig rig(GetParam().modemOptions);
    rig.run({"/q"});

    const std::vector<pc::WireRecord> sent = rig.fromPc();
    ASSERT_GE(sent.size(), 11u);
    EXPECT_EQ(sent[10].character.data, SyncByte);
    EXPECT_EQ(sent[10].character.setting.bitTime, pc::bitTime(6));  // 19,200 bit/s
    const int64_t start = tickAtOrBefore(sent[0].character.start);
    const pc::Picos due = pc::tickTime(start + GetParam().ticksToEnd);
    EXPECT_GE(rig.endedAt(), due);
    EXPECT_LT(rig.endedAt(), due + pc::kPicosPerMilli);
}

// Without an ack the budget runs out in the ack wait, and the 2-tick discard window after the
// sync byte still follows it.
INSTANTIATE_TEST_SUITE_P(Cases, FirstHandshakeFails,
                         testing::Values(HandshakeFailure{"silent_modem", "silence", 182},
                                         HandshakeFailure{"no_ack", "noack", 182},
                                         HandshakeFailure{"wrong_ack", "ack=0x07", 182},
                                         HandshakeFailure{"no_echo", "noecho", 180},
                                         HandshakeFailure{"wrong_echo", "echo=0x54", 180},
                                         HandshakeFailure{"early_echo", "echodelay=30", 180},
                                         HandshakeFailure{"late_echo", "echodelay=11000", 180}),
                         fwxtest::caseName);

struct MissedModem {
    const char* name;
    uint8_t modemCom;
    std::vector<std::string> args;
    uint8_t irq;
};

class ModemNeverHeard : public testing::TestWithParam<MissedModem> {};

TEST_P(ModemNeverHeard, ends_in_15_with_the_machine_as_found) {
    const MissedModem& m = GetParam();
    ScenarioRig rig("", m.modemCom);
    EXPECT_EQ(rig.run(m.args), 15);
    EXPECT_EQ(rig.pc().stdoutBytes(), kLooking + error(15, "Handshake failed"));
    EXPECT_TRUE(rig.seen().goCommands.empty());
    expectMachineRestored(rig, m.irq);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModemNeverHeard,
    testing::Values(MissedModem{"wrong_irq", 1, {"/q", "/c=1", "/i=3"}, 3},
                    MissedModem{"nothing_wired_at_the_address", 2, {"/q", "/a=280"}, 3}),
    fwxtest::caseName);

class BaseOverTheMachine : public testing::TestWithParam<const char*> {};

// The UART's registers from these bases on would land in the 8259, the timer or the keyboard
// controller: a base of 0x1E puts its line control register on the mask register, which
// masked the timer tick and held the run in its first wait for ever.
TEST_P(BaseOverTheMachine, ends_in_15_at_once_without_touching_the_chips) {
    ScenarioRig rig("");
    EXPECT_EQ(rig.run({"/q", GetParam()}), 15);
    EXPECT_EQ(rig.pc().stdoutBytes(), error(15, "Handshake failed"));
    EXPECT_EQ(rig.pc().imr(), rig.imrBefore());
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(rig.pc().vector(static_cast<uint8_t>(v)),
                  rig.vectorBefore(static_cast<uint8_t>(v)));
    }
    EXPECT_LT(rig.endedAt(), pc::kPicosPerSecond);
}

INSTANTIATE_TEST_SUITE_P(Bases, BaseOverTheMachine,
                         testing::Values("/a=1e", "/a=20", "/a=3d", "/a=5e", "/a=64"),
                         [](const testing::TestParamInfo<const char*>& c) {
                             return std::string(c.param + 1).replace(1, 1, "_");
                         });

}  // namespace
}  // namespace scenario
