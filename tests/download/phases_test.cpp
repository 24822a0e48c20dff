/*
 * Runs the download phases one at a time on the PC model and checks their return value, RunStatus,
 * console output and duration in timer ticks. The far end is either a ModemDouble, which plays the
 * handshake and the erase reports, or a callback on the peer that counts arriving bytes and
 * answers at a chosen point of the stream. Answers have to be set up before the phase is run,
 * because virtual time advances inside that call.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <optional>

#include "download/download.h"
#include "download/stream.h"
#include "download_rig.h"
#include "images/images.h"
#include "modem_double.h"
#include "protocol/protocol.h"
#include "runrecords/records.h"
#include "seriallink/link.h"
#include "support/case_name.h"

namespace download_test {
namespace {

constexpr char kLooking[] = "  Looking for modem...\n";
// At the PC timer's roughly 18.2 ticks a second, 2185 ticks are about 120 seconds, and the 108
// ticks of the verdict wait below are about 6 seconds.
constexpr int64_t kEraseBoundTicks = 2185;
constexpr int64_t kVerdictTicks = 108;

// The modem code is stored in pieces, so the length of its stream is the sum of theirs. The size_t
// start value makes the sum run in size_t; with a plain 0 it would be kept in an int.
size_t modemCodeLength() {
    return std::accumulate(std::begin(ModemCodeImage.lengths), std::end(ModemCodeImage.lengths),
                           size_t{0});
}

struct PhaseOutcome {
    int16_t result;
    int16_t status;  // RunStatus as the phase left it
};

// Runs one phase on the rig with the link open.
PhaseOutcome runPhase(DownloadRig& rig, int16_t (*phase)()) {
    PhaseOutcome outcome{0, 0};
    // RunStatus is copied inside the piece, right after the phase returns, because the rig goes on
    // to close the link before run returns.
    outcome.result = rig.run([&] {
        const int16_t result = phase();
        outcome.status = RunStatus;
        return result;
    });
    return outcome;
}

// Wraps the phase in the argument-free form that runPhase takes.
int16_t findModemForTheLoader() {
    return phaseFindModem(2, 1);
}

// One pair of erase reports and what the phase makes of it: the first report is only shown, the
// second decides result and status.
struct EraseCase {
    const char* name;
    std::vector<uint8_t> reports;
    bool verbose;
    int16_t result;
    int16_t status;
    std::string shown;  // after "  Looking for modem..."
};

class FindModemErase : public testing::TestWithParam<EraseCase> {};

// Runs the loader's find-modem phase against a modem that sends the case's erase reports.
PhaseOutcome runWithReports(DownloadRig& rig, const EraseCase& c) {
    ModemDouble modem(rig);
    HandshakeAnswer answer = goodAnswer();
    answer.afterGo = c.reports;
    modem.expect(answer);
    return runPhase(rig, findModemForTheLoader);
}

// In first_an_error the modem starts with 27 and the phase still succeeds, since 22 follows; in
// second_an_error the same 27 in second place fails it.
TEST_P(FindModemErase, succeeds_only_on_a_second_report_of_22) {
    const EraseCase& c = GetParam();
    DownloadRig rig(kOperatorDivisor, c.verbose);
    const PhaseOutcome outcome = runWithReports(rig, c);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.status, c.status);
}

TEST_P(FindModemErase, shows_the_first_report_when_verbose) {
    const EraseCase& c = GetParam();
    DownloadRig rig(kOperatorDivisor, c.verbose);
    runWithReports(rig, c);
    // The "Looking for modem" line is expected in quiet mode too; verbose governs only the report
    // line after it.
    EXPECT_EQ(rig.stdoutBytes(), kLooking + c.shown);
}

// Reports are stored as signed bytes: 0x90 is 144, and 144 - 256 gives the expected -112.
INSTANTIATE_TEST_SUITE_P(
    Reports, FindModemErase,
    testing::Values(
        EraseCase{
            "erasing_then_erased", {21, 22}, true, 1, ST_ERASED, "  Erasing *FLASH* memory\n"},
        EraseCase{"quiet", {21, 22}, false, 1, ST_ERASED, ""},
        EraseCase{"first_an_error",
                  {27, 22},
                  true,
                  1,
                  ST_ERASED,
                  "  ERROR(27) Modem reports block erase error\n"},
        EraseCase{
            "second_an_error", {21, 27}, true, 0, ST_ERASE_ERROR, "  Erasing *FLASH* memory\n"},
        EraseCase{"second_above_127", {21, 0x90}, true, 0, -112, "  Erasing *FLASH* memory\n"}),
    fwxtest::caseName);

struct SilentEraseCase {
    const char* name;
    std::vector<uint8_t> reports;
};

class FindModemSilentErase : public testing::TestWithParam<SilentEraseCase> {};

TEST_P(FindModemSilentErase, gives_up_after_two_minutes_with_13) {
    DownloadRig rig;
    ModemDouble modem(rig);
    HandshakeAnswer answer = goodAnswer();
    answer.afterGo = GetParam().reports;
    modem.expect(answer);

    const PhaseOutcome outcome = runPhase(rig, findModemForTheLoader);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.status, ST_NO_RESPONSE);
    const pc::Picos lastByte = rig.peer().arrivals().back().at;
    // Without reports the wait counts from the last byte of the go command. Otherwise it counts
    // from the report, which leaves 20 ms after that byte and takes under 1 ms on the line, so 25
    // ms is just past its arrival.
    const pc::Picos lastReport =
        GetParam().reports.empty() ? lastByte : lastByte + 25 * kMillisecond;
    const int64_t waited = tickAtOrBefore(rig.endedAt()) - tickAtOrBefore(lastReport);
    // One tick of slack, because the wait starts somewhere between two ticks and its first tick
    // may be a partial one.
    EXPECT_GE(waited, kEraseBoundTicks - 1);
    EXPECT_LE(waited, kEraseBoundTicks);
}

INSTANTIATE_TEST_SUITE_P(Reports, FindModemSilentErase,
                         testing::Values(SilentEraseCase{"no_report", {}},
                                         SilentEraseCase{"first_report_only", {21}}),
                         fwxtest::caseName);

// The identity names platform 7 where goodAnswer has 13. Ending within 12 ticks shows that the
// 2185-tick wait for erase reports was never entered.
TEST(FindModem, a_refused_platform_fails_at_once_without_waiting_for_reports) {
    DownloadRig rig;
    ModemDouble modem(rig);
    HandshakeAnswer answer = goodAnswer();
    answer.identity = {0xE2, 7, 0, 0};
    modem.expect(answer);

    const PhaseOutcome outcome = runPhase(rig, findModemForTheLoader);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.status, ST_BAD_PLATFORM);
    EXPECT_LT(rig.ticksSinceStart(rig.endedAt()), 12);
    EXPECT_EQ(rig.stdoutBytes(), kLooking);
}

// The modem sends `verdict` `delay` after the last byte of a stream of `length` bytes.
void verdictAfterStream(DownloadRig& rig, size_t length, std::optional<uint8_t> verdict,
                        pc::Picos delay = 50 * kMillisecond) {
    // The callback runs long after this function has returned, so everything but the rig is
    // captured by value. The count equals the length just once, at the last byte, so one verdict
    // is sent; without a verdict the peer stays silent.
    rig.peer().onArrival([&rig, length, verdict, delay](const pc::ScriptedPeer::Arrival&) {
        if (verdict && rig.peer().arrivals().size() == length) {
            rig.peer().sendAt(rig.now() + delay, {*verdict},
                              pc::lineSetting8N1(rig.operatorDivisor()));
        }
    });
}

struct VerdictCase {
    const char* name;
    std::optional<uint8_t> verdict;
    int16_t result;
    int16_t status;
};

class SendLoaderVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(SendLoaderVerdict, stores_the_modem_verdict_sign_extended_or_13_without_one) {
    const VerdictCase& c = GetParam();
    DownloadRig rig;
    verdictAfterStream(rig, LoaderImage.length, c.verdict);

    const PhaseOutcome outcome = runPhase(rig, phaseSendLoader);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(rig.stdoutBytes(), "  Transmitting Loader...\n  Modem Calculating CRC...\n");
    EXPECT_EQ(rig.peer().intactBytes(),
              std::vector<uint8_t>(LoaderImage.start, LoaderImage.start + LoaderImage.length));
    if (!c.verdict) {
        // The wait starts as the last bytes leave TxRing, slightly before the peer has the final
        // one. A tick falling in between makes the measured wait 107 instead of 108.
        const int64_t waited =
            tickAtOrBefore(rig.endedAt()) - tickAtOrBefore(rig.peer().arrivals().back().at);
        EXPECT_GE(waited, kVerdictTicks - 1);
        EXPECT_LE(waited, kVerdictTicks);
    }
}

INSTANTIATE_TEST_SUITE_P(Verdicts, SendLoaderVerdict,
                         testing::Values(VerdictCase{"success", 20, 1, ST_SUCCESS},
                                         VerdictCase{"bad_crc", 25, 0, ST_BAD_CRC},
                                         VerdictCase{"byte_0x90", 0x90, 0, -112},
                                         VerdictCase{"none", std::nullopt, 0, ST_NO_RESPONSE}),
                         fwxtest::caseName);

TEST(SendLoader, a_verdict_arriving_as_the_wait_expires_counts_as_none) {
    DownloadRig rig;
    // The stop bit of the verdict is sampled 9.5 bit times after its start edge; put that on
    // the tick that ends the 108-tick wait, which starts as the last bytes leave TxRing.
    const pc::Picos bit = pc::lineSetting8N1(kOperatorDivisor).bitTime;
    rig.peer().onArrival([&](const pc::ScriptedPeer::Arrival& arrival) {
        if (rig.peer().arrivals().size() != LoaderImage.length) {
            return;
        }
        // Goes back twelve characters of ten bits, about 2 ms at 57,600 bit/s, to a moment before
        // the wait began. The assertion then makes sure no tick fell in that span, as the expiry
        // computed from it would otherwise be uncertain by one tick. ASSERT_EQ leaves only this
        // callback, not the test.
        const int64_t waitStartTick = tickAtOrBefore(arrival.at - 12 * 10 * bit);
        ASSERT_EQ(waitStartTick, tickAtOrBefore(arrival.at));
        const pc::Picos expiry = pc::tickTime(waitStartTick + kVerdictTicks);
        rig.peer().sendAt(expiry - 19 * bit / 2, {ST_SUCCESS},
                          pc::lineSetting8N1(kOperatorDivisor));
    });
    const PhaseOutcome outcome = runPhase(rig, phaseSendLoader);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.status, ST_NO_RESPONSE);
}

TEST(SendLoader, the_last_bytes_held_by_an_xoff_leave_after_the_xon_and_the_verdict_is_taken) {
    DownloadRig rig;
    // The XOFF comes as the image's last bytes wait in TxRing after the streamer has returned,
    // the XON three ticks later; the verdict follows the last byte.
    const pc::LineSetting setting = pc::lineSetting8N1(rig.operatorDivisor());
    rig.peer().onArrival([&](const pc::ScriptedPeer::Arrival&) {
        const size_t arrived = rig.peer().arrivals().size();
        // Four bytes are still to arrive here. The verdict hangs on the full count instead of a
        // fixed time, so it cannot overtake the bytes that the XOFF holds back.
        if (arrived + 4 == LoaderImage.length) {
            rig.peer().send({kXoff});
            rig.peer().sendAt(rig.now() + 3 * pc::tickTime(1), {kXon}, setting);
        } else if (arrived == LoaderImage.length) {
            rig.peer().sendAt(rig.now() + 50 * kMillisecond, {ST_SUCCESS}, setting);
        }
    });
    const PhaseOutcome outcome = runPhase(rig, phaseSendLoader);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.status, ST_SUCCESS);
    // The held bytes must arrive unchanged and once each, which the status alone would not show.
    EXPECT_EQ(rig.peer().intactBytes(),
              std::vector<uint8_t>(LoaderImage.start, LoaderImage.start + LoaderImage.length));
}

TEST(SendLoader, a_stream_stopped_by_the_modem_awaits_no_verdict) {
    DownloadRig rig;
    rig.peer().onArrival([&](const pc::ScriptedPeer::Arrival&) {
        if (rig.peer().arrivals().size() == 1000) {
            rig.peer().send({ST_LINE_CHECKSUM});
        }
    });
    const PhaseOutcome outcome = runPhase(rig, phaseSendLoader);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.status, ST_LINE_CHECKSUM);
    // The missing "Modem Calculating CRC" line shows that the phase ended with the stream and did
    // not go on to wait for a verdict.
    EXPECT_EQ(rig.stdoutBytes(), "  Transmitting Loader...\n");
}

// The bar reaches the screen by two routes: its empty cells and the text lines through standard
// output, its ticks through direct console output. The rig captures these separately, so the cases
// hold the ticks as a count.
struct ModemCodeCase {
    const char* name;
    bool verbose;
    std::string shownBefore;
    size_t ticks;
    std::string shownAfter;
};

// The backspaces bring the cursor back to the first cell, so that the ticks written later
// overwrite the empty cells from the left.
std::string emptyBar() {
    return "  " + std::string(kProgressCells, '\xB0') + std::string(kProgressCells, '\b');
}

class SendModemCode : public testing::TestWithParam<ModemCodeCase> {};

TEST_P(SendModemCode, draws_the_bar_only_when_verbose) {
    const ModemCodeCase& c = GetParam();
    DownloadRig rig(kOperatorDivisor, c.verbose);
    verdictAfterStream(rig, modemCodeLength(), ST_SUCCESS);

    uint8_t honoured = 0;
    EXPECT_EQ(rig.run([&] {
        const int16_t result = phaseSendModemCode();
        // Read while the link is still open, since closing it afterwards could change the flag;
        // flow control must be honoured in both modes.
        honoured = honourPeerFlowControl.load();
        return result;
    }),
              1);
    EXPECT_EQ(rig.stdoutBytes(), c.shownBefore + c.shownAfter);
    EXPECT_EQ(rig.directConsoleBytes(), std::string(c.ticks, static_cast<char>(kProgressTick)));
    EXPECT_EQ(honoured, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SendModemCode,
    testing::Values(ModemCodeCase{"verbose", true, "  Transmitting Modem Code...\n" + emptyBar(),
                                  kProgressCells, "\n  Modem Calculating CRC...\n"},
                    ModemCodeCase{"quiet", false, "", 0, ""}),
    fwxtest::caseName);

// The rig is quiet here on purpose: this line is printed regardless of verbose.
TEST(WaitReset, prints_its_line) {
    DownloadRig rig(kOperatorDivisor, false);
    EXPECT_EQ(rig.run([] { return phaseWaitReset(); }), 1);
    EXPECT_EQ(rig.stdoutBytes(), "  Waiting for modem to reset...\n");
}

TEST(WaitReset, pauses_23_ticks) {
    DownloadRig rig(kOperatorDivisor, false);
    EXPECT_EQ(rig.run([] { return phaseWaitReset(); }), 1);
    // Counts whole ticks from the start of the piece, so a pause one tick shorter or longer fails.
    EXPECT_EQ(rig.ticksSinceStart(rig.endedAt()), 23);
}

}  // namespace
}  // namespace download_test
