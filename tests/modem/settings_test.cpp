/*
 * Runs comma-separated option texts through parseOptions and checks the Settings they fill or the
 * error they give. Options are applied from left to right: a stage option chooses which stages
 * later per-stage options write to, and options before a refused one keep their effect. The
 * refusal and edge tests belong together, as they hold several limits from both sides. Another
 * test walks the option table itself and looks up every name in the manual page.
 */
#include "modem/settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "modem/option_table.h"

namespace modem {
namespace {

// The parser's answer as these tests read it: whether it took the text, and why not.
bool parse(std::string_view text, Settings& settings, std::string& error) {
    const fwx::Status parsed = parseOptions(text, settings);
    // Set on success as well, so a message from an earlier call does not linger.
    error = parsed ? std::string() : parsed.failure().message;
    return parsed.ok();
}

TEST(ModemSettings, options_set_per_stage_values_for_the_stages_selected_before_them) {
    Settings s;
    std::string error;
    // Until a stage is chosen, options reach both stages, as platform=7 does. Then stage=2 limits
    // verdict and erase2 to index 1, and stage=all lets spare=5 reach both again.
    ASSERT_TRUE(parse("fast,platform=7,stage=2,verdict=0x90,erase2=27,stage=all,spare=5", s, error))
        << error;
    EXPECT_TRUE(s.fast);
    EXPECT_EQ(s.stage[0].identity[1], 7);
    EXPECT_EQ(s.stage[1].identity[1], 7);
    EXPECT_EQ(s.stage[0].verdict, kJudgeVerdict);
    EXPECT_EQ(s.stage[1].verdict, 0x90);
    // Stage 1 was not selected when erase2=27 was read, so it keeps its default.
    EXPECT_EQ(s.stage[0].eraseReport[1], kReportErased);
    EXPECT_EQ(s.stage[1].eraseReport[1], 27);
    EXPECT_EQ(s.stage[0].identity[3], 5);
    EXPECT_EQ(s.stage[1].identity[3], 5);
}

TEST(ModemSettings, values_in_every_form_land_in_their_fields) {
    Settings s;
    std::string error;
    // Covers a value with a count (25@1000), the word none, switches without a value, hexadecimal
    // and exponent forms. The empty option between the two commas is skipped.
    ASSERT_TRUE(
        parse("inband=25@1000,verdict=none,xoffhold,flood,biterrors=1e-5,"
              "flashrate=0x800,script=slow,erasetime=3000,,noack",
              s, error))
        << error;
    EXPECT_EQ(s.stage[0].inbandValue, 25);
    EXPECT_EQ(s.stage[0].inbandAfter, 1000u);
    EXPECT_EQ(s.stage[0].verdict, kNoByte);
    // xoffhold and flood stand without a value in the text and take 1000 and 4000.
    EXPECT_EQ(s.stage[0].xoffHoldAfter, 1000u);
    EXPECT_EQ(s.stage[0].floodBytes, 4000u);
    EXPECT_FALSE(s.stage[1].ack);
    EXPECT_DOUBLE_EQ(s.bitErrorRate, 1e-5);
    EXPECT_EQ(s.flashRate, 0x800u);
    EXPECT_EQ(s.script, ScriptMode::Slow);
    EXPECT_EQ(s.answerDelayMs, 700u);
    EXPECT_EQ(s.eraseTimeMs, 3000u);
}

class ModemSettingsRefuse : public testing::TestWithParam<const char*> {};

// The good option in front shows that parsing goes on past it to the bad one. The message must
// hold the refused option exactly as written, value included.
TEST_P(ModemSettingsRefuse, an_option_it_cannot_use_and_names_it) {
    Settings s;
    std::string error;
    EXPECT_FALSE(parse(std::string("fast,") + GetParam(), s, error));
    EXPECT_NE(error.find(GetParam()), std::string::npos) << error;
}

// Many cases lie one step outside a range: 256 for a byte, 65536 for rxbuffer, 4294967296 (2 to
// the 32nd) for the inband count, 18446744073709551616 (2 to the 64th) for seed. Others have a
// missing or unwanted value, a sign, a space or trailing letters.
INSTANTIATE_TEST_SUITE_P(Cases, ModemSettingsRefuse,
                         testing::Values("bogus", "platform=256", "platform=-1", "verdict=x",
                                         "inband=25", "inband=25@0", "stage=3", "idbytes=5",
                                         "biterrors=2", "flashrate=0", "ack", "gap=1ms",
                                         "talkgap=0", "ack=+5", "seed= 5", "biterrors= 0.1",
                                         "biterrors=nan", "ack=0x100", "ack=0x", "seed=0x1g",
                                         "seed=18446744073709551616", "rxbuffer=0", "fast=1",
                                         "noack=", "stage", "flood=", "xoffhold=0", "script=fast",
                                         "verdict=256", "inband=256@1", "inband=25@4294967296",
                                         "rxbuffer=65536", "=5", "erase1=0x100"));

TEST(ModemSettings, the_edges_of_each_range_are_taken) {
    Settings s;
    std::string error;
    // Counterparts of refused values: idbytes=4 passes where 5 fails, and xoffhold=1 and talkgap=1
    // where 0 fails. Zero is a valid value for flood and erase1.
    ASSERT_TRUE(
        parse("idbytes=4,xoffhold=1,inband=255@4294967295,verdict=0xff,talkgap=1,"
              "rxbuffer=65535,flood=0,script=normal,stage=1,erase1=0",
              s, error))
        << error;
    EXPECT_EQ(s.stage[1].identityBytes, 4);
    EXPECT_EQ(s.stage[0].xoffHoldAfter, 1u);
    EXPECT_EQ(s.stage[1].inbandValue, 255);
    EXPECT_EQ(s.stage[1].inbandAfter, 4294967295u);
    EXPECT_EQ(s.stage[0].verdict, 0xff);
    EXPECT_EQ(s.rxBuffer, 65535);
    EXPECT_EQ(s.stage[1].floodBytes, 0u);
    EXPECT_EQ(s.script, ScriptMode::Normal);
    EXPECT_EQ(s.stage[0].eraseReport[0], 0);
    // erase1=0 came after stage=1, so stage 2 keeps its default.
    EXPECT_EQ(s.stage[1].eraseReport[0], kReportErasing);
}

TEST(ModemSettings, a_refused_option_leaves_the_settings_of_the_options_before_it) {
    for (const char* text : {"seed=9,flashrate=0", "seed=9,rxbuffer=0", "seed=9,talkgap=0"}) {
        Settings s;
        std::string error;
        EXPECT_FALSE(parse(text, s, error)) << text;
        EXPECT_EQ(s.seed, 9u) << text;
        // Compared with a fresh Settings, so a new default needs no change here. The refused zero
        // must not have been stored before the error was returned.
        EXPECT_EQ(s.flashRate, Settings{}.flashRate) << text;
        EXPECT_EQ(s.rxBuffer, Settings{}.rxBuffer) << text;
        EXPECT_EQ(s.talkGapMs, Settings{}.talkGapMs) << text;
    }
}

// The manual page is written by hand: an option added to the table must be described there too.
TEST(ModemSettings, every_option_is_in_the_manual_page) {
    std::ifstream file(std::string(FWX_SOURCE_DIR) + "/man/fwx-modem.1");
    std::stringstream manual;
    manual << file.rdbuf();
    const std::string text = manual.str();
    // A file that cannot be opened reads as empty text; stopping here gives one failure instead of
    // one for every option.
    ASSERT_FALSE(text.empty());
    // The cast is needed because isalnum is undefined for negative values, which a char above 0x7F
    // can have.
    const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (const options::Section& section : options::sections()) {
        for (const options::Option& option : section.options) {
            const std::string name(option.name);
            bool found = false;
            // Only a whole word counts: the ack inside noack has a letter before it, so the search
            // moves on by one character. The tests for the start and end of the text come first
            // and keep the indexes in range.
            for (size_t at = text.find(name); at != std::string::npos && !found;
                 at = text.find(name, at + 1)) {
                found = (at == 0 || !wordChar(text[at - 1])) &&
                        (at + name.size() == text.size() || !wordChar(text[at + name.size()]));
            }
            EXPECT_TRUE(found) << name;
        }
    }
}

TEST(ModemSettings, numbers_are_decimal_unless_0x_so_a_leading_zero_is_no_octal) {
    Settings s;
    std::string error;
    ASSERT_TRUE(parse("ack=010,echo=0x1A,seed=18446744073709551615", s, error)) << error;
    // Read as octal, 010 would be 8.
    EXPECT_EQ(s.stage[0].ackValue, 10);
    EXPECT_EQ(s.stage[1].echoValue, 0x1A);
    EXPECT_EQ(s.seed, 18446744073709551615ull);
}

TEST(ModemSettings, marks_that_cannot_work_are_refused) {
    Settings s;
    std::string error;
    // The low mark lies above the high one. Unlike the single refused options, the message need
    // not name the option here.
    EXPECT_FALSE(parse("lowwater=600,highwater=500", s, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace modem
