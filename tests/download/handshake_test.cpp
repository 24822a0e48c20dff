/*
 * Runs the program's handshake against a scripted modem and checks what it returns, which bytes it
 * sends at which rates, how many timer ticks it takes and at what rate it leaves the UART. A test
 * queues one HandshakeAnswer per expected handshake on the ModemDouble, then calls handshake
 * inside rig.run, which resets the program first. The double collects what the PC sends after its
 * sync byte, so a go command and a refusal can be told apart through closings(). What one
 * handshake accepts carries over to later ones of the same run, which is why the last two tests
 * differ in how they group their calls.
 */
#include "download/handshake.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "download/download.h"
#include "download_rig.h"
#include "modem_double.h"
#include "protocol/protocol.h"
#include "runrecords/records.h"
#include "support/case_name.h"

namespace download_test {
namespace {

// The fourth identity byte. The identity cases share this value, so their results differ through
// the first three bytes alone.
constexpr uint8_t kSpare = 0xA5;

// Builds the three bytes that end an accepted handshake: the phase code, then the command pair.
// For phase 2 that is 2, LoaderCommandPair[0], LoaderCommandPair[1].
std::vector<uint8_t> goCommand(uint8_t phaseCode, const uint8_t* pair) {
    return {phaseCode, pair[0], pair[1]};
}

// The bytes the PC sent from the sync byte on, with the rates they went out at.
std::vector<SentByte> afterWake(const std::vector<SentByte>& sent) {
    // The PC must have sent at least the whole wake sequence; with fewer bytes the range would
    // start past its end.
    return {sent.begin() + static_cast<std::ptrdiff_t>(sizeof WakeSequence), sent.end()};
}

// The phase code is both an argument of handshake and the first byte of the go command, while
// commandSelect chooses the pair that follows it.
struct StageCase {
    const char* name;
    int16_t phaseCode;
    int16_t commandSelect;
    std::vector<uint8_t> go;
};

class HandshakeStage : public testing::TestWithParam<StageCase> {};

TEST_P(HandshakeStage, sends_the_stage_go_command_at_the_operator_rate) {
    DownloadRig rig;
    ModemDouble modem(rig);
    HandshakeAnswer answer = goodAnswer();
    // The double schedules these ahead of the acknowledgement, so handshake has to read past O, K
    // and CR to find it.
    answer.bytesBeforeAck = {'O', 'K', 0x0D};
    modem.expect(answer);

    const StageCase& stage = GetParam();
    EXPECT_EQ(rig.run([&] { return handshake(stage.phaseCode, stage.commandSelect); }),
              ST_HANDSHAKE_DONE);

    const std::vector<SentByte> sent = rig.fromPc();
    // Ten wake bytes, the sync byte and three go bytes make 14. The fixed indexes below rely on
    // this, hence an assertion that stops the test.
    ASSERT_EQ(sent.size(), sizeof WakeSequence + 1 + 3);
    for (size_t i = 0; i < sizeof WakeSequence; ++i) {
        EXPECT_EQ(sent[i].data, WakeSequence[i]);
        EXPECT_EQ(sent[i].bitRate, 57600);
    }
    EXPECT_EQ(sent[10].data, SyncByte);
    // With divisor 2 giving 57,600 bit/s, this rate corresponds to divisor 6; the sync byte is the
    // one character sent away from the operator's rate.
    EXPECT_EQ(sent[10].bitRate, 19200);
    const std::vector<SentByte> closing(sent.begin() + 11, sent.end());
    for (size_t i = 0; i < closing.size(); ++i) {
        EXPECT_EQ(closing[i].data, stage.go[i]);
        EXPECT_EQ(closing[i].bitRate, 57600);
    }
    // The same command seen from the modem's side. A single entry also shows that the double went
    // through one handshake and no more.
    EXPECT_EQ(modem.closings(), std::vector<std::vector<uint8_t>>{stage.go});
    EXPECT_EQ(rig.uart().divisor(), kOperatorDivisor);
    // A handshake prints nothing.
    EXPECT_EQ(rig.stdoutBytes(), "");
}

INSTANTIATE_TEST_SUITE_P(Stages, HandshakeStage,
                         testing::Values(StageCase{"loader", 2, 1, goCommand(2, LoaderCommandPair)},
                                         StageCase{"modem_code", 4, 2,
                                                   goCommand(4, ModemCodeCommandPair)}),
                         fwxtest::caseName);

// One first reply and the status it must lead to; the name becomes part of the test's name.
struct IdentityCase {
    const char* name;
    uint8_t country;
    uint8_t platform;
    uint8_t reserved;
    int16_t result;
};

class HandshakeIdentity : public testing::TestWithParam<IdentityCase> {};

TEST_P(HandshakeIdentity, accepts_or_refuses_the_first_reply_of_a_run) {
    const IdentityCase& identity = GetParam();
    DownloadRig rig;
    ModemDouble modem(rig);
    HandshakeAnswer answer = goodAnswer();
    answer.identity = {identity.country, identity.platform, identity.reserved, kSpare};
    modem.expect(answer);

    EXPECT_EQ(rig.run([] { return handshake(2, 1); }), identity.result);

    // A refusal is a single byte in place of the three-byte go command, whichever of the failure
    // statuses is returned.
    const std::vector<uint8_t> expected = identity.result == ST_HANDSHAKE_DONE
                                              ? goCommand(2, LoaderCommandPair)
                                              : std::vector<uint8_t>{kRefusalByte};
    EXPECT_EQ(modem.closings(), std::vector<std::vector<uint8_t>>{expected});
    // Refusals and acceptances alike return at once, at the operator's rate.
    EXPECT_LT(rig.ticksSinceStart(rig.endedAt()), 12);
    EXPECT_EQ(rig.uart().divisor(), kOperatorDivisor);
}

// The row with both country and platform wrong expects ST_BAD_PLATFORM, so the platform decides
// before the country does. Platform 2 passes that check and fails on its country. Platform 0xFF
// would read as -1 if it were sign-extended; it must be refused like an ordinary unknown platform.
INSTANTIATE_TEST_SUITE_P(
    Replies, HandshakeIdentity,
    testing::Values(IdentityCase{"country_E2_platform_13", 0xE2, 13, 0, ST_HANDSHAKE_DONE},
                    IdentityCase{"country_0_platform_9", 0x00, 9, 0, ST_HANDSHAKE_DONE},
                    IdentityCase{"platform_7", 0xE2, 7, 0, ST_BAD_PLATFORM},
                    IdentityCase{"country_1_platform_2", 0x01, 2, 0, ST_BAD_COUNTRY},
                    IdentityCase{"wrong_country_and_platform", 0x01, 7, 0, ST_BAD_PLATFORM},
                    IdentityCase{"reserved_1", 0xE2, 13, 1, ST_HANDSHAKE_FAILED},
                    IdentityCase{"platform_FF_not_minus_one", 0xE2, 0xFF, 0, ST_BAD_PLATFORM}),
    fwxtest::caseName);

struct LineFailureCase {
    const char* name;
    HandshakeAnswer answer;
    // Without an acknowledgement the budget is spent before the sync byte goes out, and the
    // discard window of 2 ticks still follows it.
    int64_t ticks = kHandshakeBudgetTicks;
};

// With neither ack nor echo and an empty identity, the double still steps through its states but
// sends nothing.
HandshakeAnswer silent() {
    return HandshakeAnswer{};
}
// The echo and identity stay in place, but the echo starts 150 ms after the sync byte, later than
// the two discard ticks (about 110 ms) that end this handshake.
HandshakeAnswer withoutAck() {
    HandshakeAnswer answer = goodAnswer();
    answer.ack.reset();
    return answer;
}
HandshakeAnswer wrongEcho() {
    HandshakeAnswer answer = goodAnswer();
    // Inverting all eight bits guarantees a value different from SyncByte.
    answer.echo = static_cast<uint8_t>(SyncByte ^ 0xFF);
    return answer;
}
// An echo inside the discard window is dropped; nothing follows it.
HandshakeAnswer echoTooEarly() {
    HandshakeAnswer answer = goodAnswer();
    // 5 ms is far shorter than a timer tick of about 55 ms, so the echo falls within the discard
    // window.
    answer.echoDelay = 5 * kMillisecond;
    answer.identity.clear();
    return answer;
}

class HandshakeLineFailure : public testing::TestWithParam<LineFailureCase> {};

TEST_P(HandshakeLineFailure, fails_exactly_when_the_budget_ends) {
    DownloadRig rig;
    ModemDouble modem(rig);
    modem.expect(GetParam().answer);

    EXPECT_EQ(rig.run([] { return handshake(2, 1); }), ST_HANDSHAKE_FAILED);

    EXPECT_EQ(rig.ticksSinceStart(rig.endedAt()), GetParam().ticks);
    // The tick count alone would let the return drift by almost a whole tick; this pins it to the
    // first millisecond after the tick.
    EXPECT_LT(rig.endedAt() - pc::tickTime(tickAtOrBefore(rig.endedAt())), kMillisecond);
}

TEST_P(HandshakeLineFailure, leaves_the_line_at_9600) {
    DownloadRig rig;
    ModemDouble modem(rig);
    modem.expect(GetParam().answer);

    rig.run([] { return handshake(2, 1); });

    // The sync byte goes out at 19,200 bit/s even without an acknowledgement, and nothing
    // follows it: no go command, no refusal.
    const std::vector<SentByte> rest = afterWake(rig.fromPc());
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].data, SyncByte);
    EXPECT_EQ(rest[0].bitRate, 19200);
    // Unlike a refusal, which restores the operator's divisor, a line failure returns with the
    // echo's rate still set.
    EXPECT_EQ(rig.uart().divisor(), kSyncEchoDivisor);
}

// The first two rows run two ticks past the budget because the discard window starts when the
// budget is already spent. The other two have an acknowledgement, so their window lies inside the
// budget.
INSTANTIATE_TEST_SUITE_P(Failures, HandshakeLineFailure,
                         testing::Values(LineFailureCase{"silent_modem", silent(),
                                                         kHandshakeBudgetTicks + kSyncDiscardTicks},
                                         LineFailureCase{"no_acknowledgement", withoutAck(),
                                                         kHandshakeBudgetTicks + kSyncDiscardTicks},
                                         LineFailureCase{"wrong_echo", wrongEcho()},
                                         LineFailureCase{"early_echo", echoTooEarly()}),
                         fwxtest::caseName);

TEST(Handshake, refuses_a_modem_whose_identity_never_arrives) {
    DownloadRig rig;
    ModemDouble modem(rig);
    HandshakeAnswer answer = goodAnswer();
    // The country alone arrives. The missing platform counts as a bad one, but that verdict comes
    // when the budget runs out rather than at once.
    answer.identity = {kCountryAlwaysAccepted};
    modem.expect(answer);

    EXPECT_EQ(rig.run([] { return handshake(2, 1); }), ST_BAD_PLATFORM);

    EXPECT_EQ(rig.ticksSinceStart(rig.endedAt()), kHandshakeBudgetTicks);
    EXPECT_EQ(modem.closings(), std::vector<std::vector<uint8_t>>{{kRefusalByte}});
}

TEST(Handshake, second_handshake_of_a_run_accepts_platform_7_but_not_a_missing_reserved_byte) {
    DownloadRig rig;
    ModemDouble modem(rig);
    modem.expect(goodAnswer());
    HandshakeAnswer loader = goodAnswer();
    // Country 0x01 and platform 7 would each be refused in the first handshake of a run.
    loader.identity = {0x01, 7, 0, kSpare};
    modem.expect(loader);
    HandshakeAnswer cut = goodAnswer();
    cut.identity = {0x01, 7};
    modem.expect(cut);

    int16_t second = 0;
    int16_t third = 0;
    // The three calls share one piece, since a separate rig.run would reset the program and lose
    // what the first handshake accepted.
    EXPECT_EQ(rig.run([&] {
        const int16_t first = handshake(2, 1);
        second = handshake(4, 2);
        third = handshake(4, 2);
        return first;
    }),
              ST_HANDSHAKE_DONE);
    EXPECT_EQ(second, ST_HANDSHAKE_DONE);
    EXPECT_EQ(third, ST_HANDSHAKE_FAILED);
    EXPECT_EQ(
        modem.closings(),
        (std::vector<std::vector<uint8_t>>{
            goCommand(2, LoaderCommandPair), goCommand(4, ModemCodeCommandPair), {kRefusalByte}}));
}

TEST(Handshake, a_new_run_forgets_what_the_last_one_accepted) {
    {
        // The inner scope destroys the first rig and its double before the second pair is built.
        DownloadRig rig;
        ModemDouble modem(rig);
        modem.expect(goodAnswer());
        ASSERT_EQ(rig.run([] { return handshake(2, 1); }), ST_HANDSHAKE_DONE);
    }
    DownloadRig rig;
    ModemDouble modem(rig);
    HandshakeAnswer answer = goodAnswer();
    answer.identity = {0x01, 7, 0, kSpare};
    modem.expect(answer);
    // The same identity passed as a second handshake in the test above, also with phase code 4.
    // The refusal here shows that an earlier acceptance matters, not the phase code.
    EXPECT_EQ(rig.run([] { return handshake(4, 2); }), ST_BAD_PLATFORM);
}

}  // namespace
}  // namespace download_test
