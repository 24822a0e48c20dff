/*
 * Checks the modem core byte by byte in virtual time, with the rig as its line and the test as the
 * program at the other end. A download goes through a fixed order: wake sequence, ack, sync byte,
 * echo and identity, go command, erase reports, image stream, verdict. It is done once for the
 * loader and once for the modem code, and then the modem answers command lines. Tests look at what
 * was sent, at which time and rate, and at what the core says it has seen. Option strings given to
 * the rig bring in faults or change sizes and times.
 */
#include "modem/core.h"

#include <gtest/gtest.h>

#include "core_rig.h"
#include "support/case_name.h"

namespace modem {
namespace {

using test::charTime;
using test::CoreRig;
using test::ms;
using Bytes = std::vector<uint8_t>;

const Bytes kWake(std::begin(WakeSequence), std::end(WakeSequence));
// A go command is three bytes: the phase, 2 for the loader or 4 for the modem code, and then that
// stage's pair.
const Bytes kLoaderGo = {2, LoaderCommandPair[0], LoaderCommandPair[1]};
const Bytes kModemCodeGo = {4, ModemCodeCommandPair[0], ModemCodeCommandPair[1]};

// The parameter is the line rate of the wake sequence, in bits per second.
class ModemCoreAutobaud : public testing::TestWithParam<int32_t> {};

TEST_P(ModemCoreAutobaud, answers_at_the_rate_of_the_wake_sequence) {
    const int32_t rate = GetParam();
    CoreRig rig;
    rig.deliver(kWake, rate);
    rig.wait(ms(20));
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.sent[0].byte, AckValues[0]);
    EXPECT_EQ(rig.sent[0].rate, rate);

    // The sync byte goes out at its own fixed rate, whatever the rate under test is.
    rig.deliver({SyncByte}, kSyncRate);
    rig.wait(ms(400));
    // Six bytes: the ack, the echo and four bytes of identity. Index 5 is the last of the
    // identity, which is back at the rate of the wake sequence.
    ASSERT_EQ(rig.sent.size(), 6u);
    EXPECT_EQ(rig.sent[5].rate, rate);
    EXPECT_EQ(rig.core->operatorRate(), rate);
}

// Parameters are plain numbers, so the digits themselves serve as case names.
INSTANTIATE_TEST_SUITE_P(Rates, ModemCoreAutobaud,
                         testing::Values(9600, 19200, 38400, 57600, 115200),
                         [](const testing::TestParamInfo<int32_t>& c) {
                             return std::to_string(c.param);
                         });

TEST(ModemCore, echoes_the_sync_byte_at_9600_after_the_discard_window_then_sends_its_identity) {
    CoreRig rig("country=0,platform=9,spare=0x77");
    rig.deliver(kWake, 57600);
    rig.wait(ms(20));
    rig.deliver({SyncByte}, kSyncRate);
    const Picos syncTaken = rig.now();
    rig.wait(ms(400));

    ASSERT_EQ(rig.sent.size(), 6u);
    EXPECT_EQ(rig.sent[1].byte, SyncByte);
    EXPECT_EQ(rig.sent[1].rate, kEchoRate);
    // The time runs from the end of the sync byte, since deliver hands a byte over only after its
    // character time has passed.
    EXPECT_EQ(rig.sent[1].at - syncTaken, ms(150));
    // The order is country, platform, reserved, spare. The reserved byte was not set and stays 0.
    EXPECT_EQ(rig.sentBytes(2), (Bytes{0, 9, 0, 0x77}));
    for (size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(rig.sent[i].rate, 57600);
    }
    EXPECT_EQ(rig.core->seen().syncRates, (std::vector<int32_t>{kSyncRate}));
}

TEST(ModemCore, a_sync_byte_sent_at_the_wrong_rate_is_never_echoed) {
    CoreRig rig;
    rig.deliver(kWake, 57600);
    rig.wait(ms(20));
    // At a rate the modem is not listening at, the rig hands over the byte inverted and marked as
    // a framing error, so it does not arrive as a sync byte.
    rig.deliver({SyncByte}, 57600);
    rig.wait(ms(400));
    EXPECT_EQ(rig.sent.size(), 1u);  // the ack alone
    EXPECT_EQ(rig.core->state(), ModemCore::State::WaitSync);
}

TEST(ModemCore, bytes_ahead_of_the_wake_sequence_and_a_broken_start_are_skipped) {
    CoreRig rig;
    // Six bytes go ahead of the real sequence in one unbroken delivery, and exactly one ack may
    // come back.
    Bytes noisy = {'x', 'A', 'A', 'T', 0x2A, 'Q'};
    noisy.insert(noisy.end(), kWake.begin(), kWake.end());
    rig.deliver(noisy, 38400);
    rig.wait(ms(20));
    EXPECT_EQ(rig.sentBytes(), Bytes{AckValues[0]});
}

TEST(ModemCore, after_a_refusal_waits_for_the_wake_sequence_again) {
    CoreRig rig("erasetime=800");
    rig.handshakeToIdentity(57600);
    const size_t before = rig.sent.size();
    rig.deliver({kRefusalByte}, 57600);
    // Much longer than the erase time of 800 ms, so an erase begun by mistake would have been
    // reported by now.
    rig.wait(ms(2000));
    EXPECT_EQ(rig.sent.size(), before);
    EXPECT_EQ(rig.core->state(), ModemCore::State::WaitWake);
}

TEST(ModemCore, after_the_go_command_reports_erasing_then_erased) {
    CoreRig rig("erasetime=800");
    rig.handshakeToIdentity(57600);
    // Refuses the first handshake, so the go command below belongs to a second one on the same
    // modem.
    rig.deliver({kRefusalByte}, 57600);
    rig.wait(ms(2000));
    rig.handshakeToIdentity(57600);
    const size_t before = rig.sent.size();
    rig.deliver(kLoaderGo, 57600);
    const Picos go = rig.now();
    rig.wait(ms(900));
    // 21 comes 10 ms after the command and 22 comes 800 ms later, at 810 ms, which is inside the
    // 900 ms waited.
    ASSERT_EQ(rig.sentBytes(before), (Bytes{21, 22}));
    EXPECT_EQ(rig.sent[before + 1].at - rig.sent[before].at, ms(800));
    EXPECT_EQ(rig.sent[before].at - go, ms(10));
    // The refusal is recorded too, as a command of one byte.
    EXPECT_EQ(rig.core->seen().goCommands, (std::vector<Bytes>{{0}, kLoaderGo}));
}

TEST(ModemCore, the_rom_refuses_the_modem_code_command_before_the_loader_runs) {
    CoreRig rig;
    rig.handshakeToIdentity(57600);
    const size_t before = rig.sent.size();
    // The command itself is well formed; it comes too early, since no loader has been downloaded
    // on this new rig.
    rig.deliver(kModemCodeGo, 57600);
    rig.wait(ms(2000));
    EXPECT_EQ(rig.sent.size(), before);
}

// Both stages of a download, each judged a success, and the modem's restart into command mode.
void downloadBoth(CoreRig& rig) {
    // The stage returns the first byte sent after the stream, or -1 when none came within a
    // second. The order matters: the modem code command is refused until the loader is in place.
    EXPECT_EQ(rig.stage(57600, 2, LoaderCommandPair, rig.loaderBytes), kReportSuccess);
    rig.wait(ms(1200));  // the program's pause while the modem restarts
    EXPECT_EQ(rig.stage(57600, 4, ModemCodeCommandPair, rig.modemCodeBytes), kReportSuccess);
    rig.wait(ms(1500));
}

TEST(ModemCore, a_whole_download_flashes_both_payloads) {
    CoreRig rig;
    downloadBoth(rig);
    const Observations& seen = rig.core->seen();
    EXPECT_EQ(seen.streams[0], rig.loaderBytes);
    EXPECT_EQ(seen.streams[1], rig.modemCodeBytes);
    // Index 0 is the loader and 1 the modem code. Each judged stream adds one entry, so one entry
    // also means that no stage ran twice.
    EXPECT_EQ(seen.flashMatched[0], std::vector<bool>{true});
    EXPECT_EQ(seen.flashMatched[1], std::vector<bool>{true});
    EXPECT_EQ(seen.xoffsSent, 0u);
}

TEST(ModemCore, after_a_whole_download_answers_commands_with_echo) {
    CoreRig rig;
    downloadBoth(rig);
    // Without command mode the line below would not be taken as a command, so the test stops here.
    ASSERT_EQ(rig.core->state(), ModemCore::State::CommandMode);
    const size_t before = rig.sent.size();
    rig.deliver({'A', 'T', 'Z', '\r'}, 57600);
    rig.wait(ms(100));
    EXPECT_EQ(rig.sentBytes(before),
              (Bytes{'A', 'T', 'Z', '\r', '\r', '\n', 'O', 'K', '\r', '\n'}));
    // The line is recorded without its carriage return, although the echo does contain it.
    EXPECT_EQ(rig.core->seen().commandLines, std::vector<std::string>{"ATZ"});
}

TEST(ModemCore, judges_the_flash_by_the_payload_so_a_stream_that_differs_gets_25) {
    CoreRig rig;
    // A well-formed stream of other data: every checksum holds, the flash differs.
    EXPECT_EQ(rig.stage(57600, 2, LoaderCommandPair, test::smallImage(9)), kReportBadCrc);
    EXPECT_EQ(rig.core->seen().flashMatched[0], std::vector<bool>{false});
}

TEST(ModemCore, a_bad_record_checksum_is_reported_in_band_at_once) {
    CoreRig rig;
    Bytes image = rig.loaderBytes;
    // Counting from 0, the header is bytes 0 to 6, the first data record 7 to 27 and the second 28
    // to 48, so 30 is the third byte of the second.
    image[30] ^= 0x40;  // inside the second data record
    rig.handshakeToIdentity(57600);
    rig.deliver(kLoaderGo, 57600);
    rig.wait(ms(1500));
    const size_t before = rig.sent.size();
    // Sends 50 bytes, one more than the bad record needs. There is no wait after it, so the report
    // has to be out while that last byte is on the line.
    rig.deliver(Bytes(image.begin(), image.begin() + 50), 57600);
    EXPECT_EQ(rig.sentBytes(before), Bytes{kReportLineChecksum});
    // 7 + 21 + 21 = 49 bytes complete the second data record.
    EXPECT_EQ(rig.core->seen().streams[0].size(), 49u);
}

TEST(ModemCore, a_pause_in_the_stream_longer_than_the_gap_limit_gets_26) {
    CoreRig rig("gap=500");
    rig.handshakeToIdentity(57600);
    rig.deliver(kLoaderGo, 57600);
    rig.wait(ms(1500));
    const size_t before = rig.sent.size();
    rig.deliver(Bytes(rig.loaderBytes.begin(), rig.loaderBytes.begin() + 100), 57600);
    const Picos last = rig.now();
    // One millisecond short of the limit nothing may be sent; the next wait ends 1 ms past it.
    rig.wait(ms(499));
    EXPECT_EQ(rig.sent.size(), before);
    rig.wait(ms(2));
    ASSERT_EQ(rig.sentBytes(before), Bytes{kReportGapTimeout});
    EXPECT_EQ(rig.sent[before].at, last + ms(500));
}

TEST(ModemCore, a_slow_flash_paces_the_sender_with_xoff_at_high_water_and_xon_at_low_water) {
    // At 115200 bit/s some 11,520 bytes arrive a second and 1,000 are written, so the buffer
    // reaches its high mark of 200 in about 19 ms. That leaves 56 bytes of room for what is still
    // on its way.
    CoreRig rig("flashrate=1000,rxbuffer=256,highwater=200,lowwater=50");
    rig.handshakeToIdentity(115200);
    rig.deliver(kLoaderGo, 115200);
    rig.wait(ms(1500));
    const size_t before = rig.sent.size();
    // The patience of 5 seconds is far above one pause of about 150 ms, so giving up would mean
    // that an XON did not come.
    ASSERT_TRUE(rig.deliverPaced(rig.loaderBytes, 115200, ms(5000)));
    rig.wait(ms(3000));

    const Observations& seen = rig.core->seen();
    EXPECT_GT(seen.xoffsSent, 2u);
    // Equal counts mean that no XOFF was left standing at the end.
    EXPECT_EQ(seen.xonsSent, seen.xoffsSent);
    EXPECT_EQ(seen.bufferOverruns, 0u);
    EXPECT_EQ(seen.flashMatched[0], std::vector<bool>{true});
    EXPECT_EQ(rig.sent.back().byte, kReportSuccess);
    // Each XON comes when the buffer has drained from the high to the low mark: 150 bytes at
    // 1,000 bytes a second, to within the byte being written when the XOFF went out.
    for (size_t i = before; i + 1 < rig.sent.size(); ++i) {
        if (rig.sent[i].byte == kXoff) {
            ASSERT_EQ(rig.sent[i + 1].byte, kXon);
            const Picos pause = rig.sent[i + 1].at - rig.sent[i].at;
            EXPECT_GE(pause, ms(149));
            EXPECT_LE(pause, ms(150));
        }
    }
}

// One fault in the handshake: the options that cause it and all bytes the modem then sends.
struct FaultCase {
    const char* name;
    const char* options;
    Bytes expectedAfterWake;  // what the modem sends from the wake sequence to the go command
};

class ModemCoreHandshakeFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ModemCoreHandshakeFault, shapes_what_the_modem_answers) {
    CoreRig rig(GetParam().options);
    rig.handshakeToIdentity(57600);
    // Compares everything sent since the start, so an extra byte fails as well as a missing one.
    EXPECT_EQ(rig.sentBytes(), GetParam().expectedAfterWake);
}

// Some faults cut off what follows: without an ack or an echo there is no identity either. In the
// last case the options are meant for stage 2, so the first handshake still shows the usual
// platform 13 and not 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModemCoreHandshakeFault,
    testing::Values(FaultCase{"normal", "", {AckValues[0], SyncByte, 0xE2, 13, 0, 0}},
                    FaultCase{"silence", "silence", {}}, FaultCase{"no_ack", "noack", {}},
                    FaultCase{"other_ack", "ack=0xB4", {0xB4, SyncByte, 0xE2, 13, 0, 0}},
                    FaultCase{"wrong_echo", "echo=0x54", {AckValues[0], 0x54, 0xE2, 13, 0, 0}},
                    FaultCase{"no_echo", "noecho", {AckValues[0]}},
                    FaultCase{"identity",
                              "country=1,platform=7,reserved=1,spare=0xFF",
                              {AckValues[0], SyncByte, 1, 7, 1, 0xFF}},
                    FaultCase{"half_identity", "idbytes=2", {AckValues[0], SyncByte, 0xE2, 13}},
                    FaultCase{"second_stage_only",
                              "stage=2,platform=7",
                              {AckValues[0], SyncByte, 0xE2, 13, 0, 0}}),
    fwxtest::caseName);

TEST(ModemCore, flooding_sends_its_junk_ahead_of_the_ack) {
    CoreRig rig("flood=50");
    rig.deliver(kWake, 115200);
    rig.wait(ms(100));
    // Fifty bytes of junk and one ack. At 115200 bit/s they need under 5 ms, well within the wait.
    ASSERT_EQ(rig.sent.size(), 51u);
    EXPECT_EQ(rig.sent.back().byte, AckValues[0]);
    const Bytes sent = rig.sentBytes();
    // The junk must not contain the ack's value, or the program could take it for the answer.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), AckValues[0]), 1);
}

TEST(ModemCore, an_echo_far_too_late_still_comes_but_the_modem_keeps_to_its_timing) {
    CoreRig rig("echodelay=10000");
    rig.deliver(kWake, 57600);
    rig.wait(ms(20));
    rig.deliver({SyncByte}, kSyncRate);
    const Picos taken = rig.now();
    rig.wait(ms(11000));
    ASSERT_GE(rig.sent.size(), 2u);
    EXPECT_EQ(rig.sent[1].at - taken, ms(10000));
}

// One fault after the handshake: its options and all bytes sent from the go command to the end of
// the stage.
struct StageFault {
    const char* name;
    const char* options;
    Bytes afterGo;  // what the modem sends from the go command on, for the loader stage
};

class ModemCoreStageFault : public testing::TestWithParam<StageFault> {};

TEST_P(ModemCoreStageFault, shapes_what_the_stage_sends) {
    CoreRig rig(GetParam().options);
    rig.handshakeToIdentity(57600);
    const size_t before = rig.sent.size();
    rig.deliver(kLoaderGo, 57600);
    rig.wait(ms(1500));
    // The result is not checked, because with the XOFF held the sender gives up after 2 seconds
    // and the rest of the image is never sent.
    rig.deliverPaced(rig.loaderBytes, 57600, ms(2000));
    rig.wait(ms(3000));
    EXPECT_EQ(rig.sentBytes(before), GetParam().afterGo);
}

// A normal stage sends 21, 22 and the verdict 20. A 27 in first place does not stop it, while one
// in second place does. With no erase report there is no verdict either, and a verdict set for
// stage 2 leaves this loader stage at 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModemCoreStageFault,
    testing::Values(StageFault{"normal", "", {21, 22, 20}},
                    StageFault{"first_report_27", "erase1=27", {27, 22, 20}},
                    StageFault{"second_report_27", "erase2=27", {21, 27}},
                    StageFault{"no_erase_report", "noerase", {}},
                    StageFault{"in_band_25", "inband=25@100", {21, 22, 25}},
                    StageFault{"in_band_zero", "inband=0@100", {21, 22, 0}},
                    StageFault{"xoff_held", "xoffhold=300", {21, 22, kXoff}},
                    StageFault{"verdict_0x90", "verdict=0x90", {21, 22, 0x90}},
                    StageFault{"no_verdict", "verdict=none", {21, 22}},
                    StageFault{"modem_code_stage_only", "stage=2,verdict=25", {21, 22, 20}}),
    fwxtest::caseName);

TEST(ModemCore, without_restart_the_loader_stage_is_the_last_thing_it_does) {
    CoreRig rig("norestart");
    EXPECT_EQ(rig.stage(57600, 2, LoaderCommandPair, rig.loaderBytes), kReportSuccess);
    rig.wait(ms(1200));
    const size_t before = rig.sent.size();
    // A whole new handshake is tried after the usual pause, and not even an ack may come.
    rig.handshakeToIdentity(57600);
    EXPECT_EQ(rig.sent.size(), before);
    EXPECT_EQ(rig.core->state(), ModemCore::State::Halted);
}

TEST(ModemCore, counts_the_bit_errors_on_the_line) {
    CoreRig rig("biterrors=0.0005,seed=3");
    rig.stage(57600, 2, LoaderCommandPair, rig.loaderBytes);
    EXPECT_GT(rig.core->seen().bitErrors, 0u);
}

TEST(ModemCore, never_judges_a_stream_hit_by_bit_errors_good) {
    CoreRig rig("biterrors=0.0005,seed=3");
    // Another report passes, and so does -1, which stage returns when nothing is sent after the
    // stream, for instance because a bad record was already reported during it.
    EXPECT_NE(rig.stage(57600, 2, LoaderCommandPair, rig.loaderBytes), kReportSuccess);
}

TEST(ModemCore, script_faults_shape_the_answers_to_command_lines) {
    struct Case {
        const char* options;
        Bytes answer;  // within 100 ms of the line
    };
    const Bytes echoed = {'A', 'T', '\r', '\r', '\n', 'O', 'K', '\r', '\n'};
    const Case cases[] = {
        {"", echoed},
        {"script=silent", {}},
        {"script=slow", {}},
        {"script=endless,talkgap=10", Bytes{'A', 'T', '\r', '\r', '\n', 'O', 'K', '\r', '\n', 'R',
                                            'I', 'N', 'G', '\r', '\n', 'R', 'I', 'N'}},
    };
    // Each case gets a modem of its own and a whole download, so no fault carries over into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        CoreRig rig(c.options);
        rig.stage(57600, 2, LoaderCommandPair, rig.loaderBytes);
        rig.wait(ms(1200));
        rig.stage(57600, 4, ModemCodeCommandPair, rig.modemCodeBytes);
        rig.wait(ms(1500));
        const size_t before = rig.sent.size();
        rig.deliver({'A', 'T', '\r'}, 57600);
        // The three bytes take about half a millisecond at 57600 bit/s, so the answer is looked at
        // within 100 ms of the line. At 10 ms a byte, the endless talker gets nine bytes out after
        // its answer.
        rig.wait(ms(95));
        EXPECT_EQ(rig.sentBytes(before), c.answer);
        // The slow modem must give the same answer, only later: nothing in the first 95 ms, all of
        // it by 795 ms.
        if (std::string(c.options) == "script=slow") {
            rig.wait(ms(700));
            EXPECT_EQ(rig.sentBytes(before), echoed);
        }
    }
}

// The modem after a whole download, taking command lines.
void toCommandMode(CoreRig& rig) {
    rig.stage(57600, 2, LoaderCommandPair, rig.loaderBytes);
    rig.wait(ms(1200));
    rig.stage(57600, 4, ModemCodeCommandPair, rig.modemCodeBytes);
    rig.wait(ms(1500));
    // The verdicts are not looked at one by one; reaching command mode stands for both. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(rig.core->state(), ModemCore::State::CommandMode);
}

TEST(ModemCore, an_endless_talker_faster_than_its_line_is_paced_by_the_line) {
    // 1 ms between bytes asked for, 1.04 ms a character at 9600 bit/s.
    CoreRig rig("script=endless,talkgap=1,talkfor=2000");
    toCommandMode(rig);
    // An empty line is enough to start the talk, and it sets the rate to 9600, other than that of
    // the download.
    rig.deliver({'\r'}, 9600);
    const Picos talkStarted = rig.now();
    rig.wait(ms(3000));
    ASSERT_GT(rig.sent.size(), 1000u);
    // Two seconds of talk at 1.04 ms a character are about 1,900 characters, so the last 1,000
    // belong to the talk and not to the download.
    for (size_t i = rig.sent.size() - 1000; i < rig.sent.size(); ++i) {
        EXPECT_GE(rig.sent[i].at - rig.sent[i - 1].at, charTime(9600)) << i;
    }
    // Nothing waits behind the talker when its time is up.
    EXPECT_LE(rig.sent.back().at, talkStarted + ms(2000) + charTime(9600));
}

TEST(ModemCore, more_to_send_than_the_line_carries_is_lost_past_the_transmit_buffer) {
    CoreRig rig;
    toCommandMode(rig);
    // Each empty line comes back as seven bytes; deliver a burst far faster than the line.
    const size_t before = rig.sent.size();
    for (int i = 0; i < 20000; ++i) {
        // Goes straight to the core and not through deliver, so no virtual time passes and nothing
        // can leave the line. The 20,000 lines ask for 140,000 bytes.
        rig.core->receive('\r', false, 57600);
    }
    // Time enough to empty the buffer: 16,384 bytes at 5,760 characters a second take about 3
    // seconds.
    rig.wait(ms(60'000));
    EXPECT_GT(rig.core->seen().transmitOverruns, 0u);
    // A full buffer, and the one byte that was already being sent.
    EXPECT_LE(rig.sent.size() - before, 16384u + 1);
}

TEST(ModemCore, a_flood_of_four_billion_bytes_goes_out_as_the_line_carries_it) {
    // At this rate the flood would last about four days of virtual time, and its count is beyond a
    // signed 32-bit integer. The junk must be made as the line takes it.
    CoreRig rig("flood=4000000000");
    rig.deliver(kWake, 115200);
    rig.wait(ms(1000));
    // 11,520 characters a second at 115,200 bit/s, and no ack among them.
    EXPECT_NEAR(static_cast<double>(rig.sent.size()), 11520, 100);
    const Bytes sent = rig.sentBytes();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), AckValues[0]), 0);
}

TEST(ModemCore, a_new_wake_sequence_in_command_mode_starts_a_new_download) {
    CoreRig rig;
    rig.stage(57600, 2, LoaderCommandPair, rig.loaderBytes);
    rig.wait(ms(1200));
    rig.stage(57600, 4, ModemCodeCommandPair, rig.modemCodeBytes);
    rig.wait(ms(1500));
    // No reset comes first: the wake sequence alone takes the modem out of command mode, and at a
    // rate it has not used before.
    EXPECT_EQ(rig.stage(19200, 2, LoaderCommandPair, rig.loaderBytes), kReportSuccess);
    // The second loader download adds its entry beside the first, and the rates show one wake
    // sequence for each of the three stages.
    EXPECT_EQ(rig.core->seen().flashMatched[0], (std::vector<bool>{true, true}));
    EXPECT_EQ(rig.core->seen().wakeRates, (std::vector<int32_t>{57600, 57600, 19200}));
}

}  // namespace
}  // namespace modem
