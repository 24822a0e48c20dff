/*
 * Runs streamImage inside a DownloadRig, whose scripted peer records the arriving bytes and can
 * send bytes back while the stream is under way. TestImage supplies recognisable data and makes
 * the call; answerAfter installs the peer's reply, so it has to come before rig.run. The lambda
 * given to rig.run executes the code under test and hands back its result. After that the tests
 * compare the peer's intact bytes, the arrival times or the console output with what was expected.
 */
#include "download/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "download_rig.h"
#include "images/images.h"
#include "protocol/protocol.h"
#include "runrecords/records.h"
#include "seriallink/link.h"
#include "support/case_name.h"

namespace download_test {
namespace {

// A two-block image whose bytes never look like flow control or a status byte.
struct TestImage {
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    // These point into the two vectors' own storage, so neither vector may be resized after
    // construction, and a copied TestImage would still point at the buffers of its source.
    const uint8_t* starts[2];
    uint16_t lengths[2];

    explicit TestImage(size_t firstLength, size_t secondLength = 0)
        : first(firstLength), second(secondLength) {
        for (size_t i = 0; i < first.size(); ++i) {
            // The index modulo 64 keeps this block within 0x40 to 0x7F and the second within 0x80
            // to 0xBF, so a byte's value tells which block it came from.
            first[i] = static_cast<uint8_t>(0x40 + i % 64);
        }
        for (size_t i = 0; i < second.size(); ++i) {
            second[i] = static_cast<uint8_t>(0x80 + i % 64);
        }
        starts[0] = first.data();
        starts[1] = second.data();
        lengths[0] = static_cast<uint16_t>(first.size());
        lengths[1] = static_cast<uint16_t>(second.size());
    }
    // With no second block the count is 1, which keeps the zero length in lengths[1] out of the
    // stream.
    uint8_t blocks() const { return second.empty() ? 1 : 2; }
    std::vector<uint8_t> all() const {
        std::vector<uint8_t> bytes = first;
        bytes.insert(bytes.end(), second.begin(), second.end());
        return bytes;
    }
    int16_t stream(bool withProgress = false) const {
        // Set before each call, so that no test depends on the value an earlier one left in this
        // shared flag.
        honourPeerFlowControl.store(1);
        return streamImage(starts, lengths, blocks(), withProgress);
    }
};

// Sends `bytes` from the modem once `count` bytes of the image have arrived.
void answerAfter(DownloadRig& rig, size_t count, std::vector<uint8_t> bytes, pc::Picos holdFor = 0,
                 std::vector<uint8_t> afterHold = {}) {
    // The handler copies the byte lists but holds the rig by reference, so the rig must outlive
    // it.
    rig.peer().onArrival(
        [&rig, count, bytes, holdFor, afterHold](const pc::ScriptedPeer::Arrival&) {
            // Equality rather than "at least": the reply goes out on the arrival that brings the
            // total to `count`, and later arrivals do not repeat it.
            if (rig.peer().arrivals().size() != count) {
                return;
            }
            rig.peer().send(bytes);
            if (!afterHold.empty()) {
                // The hold is counted from this same arrival, and the line setting follows the
                // operator divisor in force at that moment.
                rig.peer().sendAt(rig.now() + holdFor, afterHold,
                                  pc::lineSetting8N1(rig.operatorDivisor()));
            }
        });
}

TEST(StreamImage, queues_every_block_in_order_and_returns_0_with_the_queue_drained_to_the_window) {
    DownloadRig rig;
    const TestImage image(3000, 1500);
    EXPECT_EQ(rig.run([&] {
        const int16_t result = image.stream();
        // Checked inside the run, at the moment of return: a result of 0 means that everything is
        // queued, while up to kSendWindow bytes may still be waiting to go out.
        EXPECT_LE(linkTxPending(), kSendWindow);
        return result;
    }),
              0);
    EXPECT_EQ(rig.peer().intactBytes(), image.all());
}

TEST(StreamImage, xon_and_xoff_pace_the_stream_without_ending_it) {
    DownloadRig rig;
    const TestImage image(2000);
    // XOFF goes out at the 500th byte and XON three ticks later, well inside the stall timeout, so
    // the stream has to resume and deliver all 2000 bytes.
    answerAfter(rig, 500, {kXoff}, 3 * pc::tickTime(1), {kXon});
    EXPECT_EQ(rig.run([&] { return image.stream(); }), 0);
    EXPECT_EQ(rig.peer().intactBytes(), image.all());
}

TEST(StreamImage, xoff_held_past_180_ticks_of_one_stall_gives_13) {
    DownloadRig rig;
    const TestImage image(2000);
    answerAfter(rig, 500, {kXoff});
    pc::Picos xoffAt = 0;
    EXPECT_EQ(rig.run([&] { return image.stream(); }), ST_NO_RESPONSE);
    // Index 499 is the 500th arrival, the one that triggered the XOFF, so the stall is measured
    // from there.
    xoffAt = rig.peer().arrivals()[499].at;
    const int64_t stalled = tickAtOrBefore(rig.endedAt()) - tickAtOrBefore(xoffAt);
    EXPECT_GE(stalled, kStallTimeoutTicks);
    // Both ends are taken as whole ticks, so the difference may come out one above the timeout.
    EXPECT_LE(stalled, kStallTimeoutTicks + 1);
    // The transmitter stops at the next byte after XOFF: nothing near the rest of the image.
    EXPECT_LT(rig.peer().arrivals().size(), 515u);
}

struct ByteCase {
    const char* name;
    uint8_t byte;
    bool waitingBeforeTheStream;  // else sent during a stall, after 100 bytes
    // What streamImage must return: in the cases below, 24 to 29 come back unchanged, while 0, 20,
    // 23 and 30 become ST_UNEXPECTED_BYTE.
    int16_t result;
};

class StreamModemByte : public testing::TestWithParam<ByteCase> {};

TEST_P(StreamModemByte, ends_the_stream_with_its_in_band_status_or_32) {
    const ByteCase& c = GetParam();
    DownloadRig rig;
    const TestImage image(2000);
    if (c.waitingBeforeTheStream) {
        // Scheduled before the run starts; the tick wait inside the run gives this byte time to
        // arrive before streamImage is called.
        rig.peer().sendAt(10 * kMillisecond, {c.byte}, pc::lineSetting8N1(kOperatorDivisor));
    } else {
        answerAfter(rig, 100, {c.byte});
    }
    EXPECT_EQ(rig.run([&] {
        if (c.waitingBeforeTheStream) {
            TickTimers.ticksIdle.store(1);
            while (TickTimers.ticksIdle.load() > 0) {
            }
        }
        return image.stream();
    }),
              c.result);
    // The rest of the image is not queued: at most the window's bytes follow the report.
    EXPECT_LT(rig.peer().arrivals().size(),
              c.waitingBeforeTheStream ? 12u : 100u + 2 * kSendWindow);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, StreamModemByte,
    testing::Values(ByteCase{"line_checksum_between_bytes", 24, true, 24},
                    ByteCase{"bad_crc_between_bytes", 25, true, 25},
                    ByteCase{"bad_voltage_between_bytes", 29, true, 29},
                    ByteCase{"zero_between_bytes", 0x00, true, ST_UNEXPECTED_BYTE},
                    ByteCase{"success_between_bytes", 20, true, ST_UNEXPECTED_BYTE},
                    ByteCase{"line_checksum_in_a_stall", 24, false, 24},
                    ByteCase{"gap_timeout_in_a_stall", 26, false, 26},
                    ByteCase{"erase_error_in_a_stall", 27, false, 27},
                    ByteCase{"write_error_in_a_stall", 28, false, 28},
                    ByteCase{"bad_voltage_in_a_stall", 29, false, 29},
                    ByteCase{"thirty_in_a_stall", 30, false, ST_UNEXPECTED_BYTE},
                    ByteCase{"twenty_three_in_a_stall", 23, false, ST_UNEXPECTED_BYTE},
                    ByteCase{"zero_in_a_stall", 0x00, false, ST_UNEXPECTED_BYTE},
                    ByteCase{"success_in_a_stall", 20, false, ST_UNEXPECTED_BYTE}),
    fwxtest::caseName);

struct LastByteCase {
    const char* name;
    size_t length;
    // Bytes expected in the transmit queue at the moment streamImage returns, not at the end of
    // the run.
    uint16_t pendingAtReturn;
};

class StreamLastByte : public testing::TestWithParam<LastByteCase> {};

// The first two bytes of a burst go straight into the UART's holding and shift registers, so
// a burst of n bytes leaves n - 2 in TxRing.
TEST_P(StreamLastByte, drains_the_window_before_returning_0) {
    const LastByteCase& c = GetParam();
    DownloadRig rig;
    const TestImage image(c.length);
    // A start value that matches neither expected count, so a run that never reaches the
    // assignment fails the comparison.
    uint16_t pending = 0xFFFF;
    EXPECT_EQ(rig.run([&] {
        const int16_t result = image.stream();
        // Read inside the run, because the queue goes on emptying as simulated time passes.
        pending = linkTxPending();
        return result;
    }),
              0);
    EXPECT_EQ(pending, c.pendingAtReturn);
    EXPECT_EQ(rig.peer().intactBytes(), image.all());
}

// A burst of kSendWindow + 2 bytes leaves exactly kSendWindow in TxRing, which is within the
// window, so the call returns with them pending. One byte more leaves kSendWindow + 1; the call
// then waits until the queue is empty, not merely back at the window, hence 0.
INSTANTIATE_TEST_SUITE_P(
    Lengths, StreamLastByte,
    testing::Values(LastByteCase{"window_just_not_full", kSendWindow + 2, kSendWindow},
                    LastByteCase{"window_full_with_the_last_byte", kSendWindow + 3, 0}),
    fwxtest::caseName);

struct ProgressCase {
    const char* name;
    bool verbose;
    bool withProgress;
    size_t ticks;
};

class StreamProgress : public testing::TestWithParam<ProgressCase> {};

TEST_P(StreamProgress, the_modem_code_writes_50_ticks_in_verbose_mode_only) {
    const ProgressCase& c = GetParam();
    DownloadRig rig(kOperatorDivisor, c.verbose);
    EXPECT_EQ(rig.run([&] {
        honourPeerFlowControl.store(1);
        return streamImage(ModemCodeImage.starts, ModemCodeImage.lengths, kModemCodeBlocks,
                           c.withProgress);
    }),
              0);
    // With c.ticks at 0 the expected string is empty, so the quiet and without_progress cases also
    // prove that nothing was written.
    EXPECT_EQ(rig.directConsoleBytes(), std::string(c.ticks, static_cast<char>(kProgressTick)));
    EXPECT_EQ(rig.stdoutBytes(), "");
    // The size_t start value sets the type of the sum, which would otherwise risk the 16-bit range
    // of a single block length.
    const size_t total = std::accumulate(std::begin(ModemCodeImage.lengths),
                                         std::end(ModemCodeImage.lengths), size_t{0});
    EXPECT_EQ(rig.peer().intactBytes().size(), total);
}

INSTANTIATE_TEST_SUITE_P(Modes, StreamProgress,
                         testing::Values(ProgressCase{"verbose", true, true, kProgressCells},
                                         ProgressCase{"quiet", false, true, 0},
                                         ProgressCase{"without_progress", true, false, 0}),
                         fwxtest::caseName);

}  // namespace
}  // namespace download_test
