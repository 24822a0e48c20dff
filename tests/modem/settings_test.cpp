#include "modem/settings.h"

#include <gtest/gtest.h>

namespace modem {
namespace {

TEST(ModemSettings, options_set_per_stage_values_for_the_stages_selected_before_them) {
    Settings s;
    std::string error;
    ASSERT_TRUE(
        parseOptions("fast,platform=7,stage=2,verdict=0x90,erase2=27,stage=all,spare=5", s, error))
        << error;
    EXPECT_TRUE(s.fast);
    EXPECT_EQ(s.stage[0].identity[1], 7);
    EXPECT_EQ(s.stage[1].identity[1], 7);
    EXPECT_EQ(s.stage[0].verdict, kJudgeVerdict);
    EXPECT_EQ(s.stage[1].verdict, 0x90);
    EXPECT_EQ(s.stage[0].eraseReport[1], kReportErased);
    EXPECT_EQ(s.stage[1].eraseReport[1], 27);
    EXPECT_EQ(s.stage[0].identity[3], 5);
    EXPECT_EQ(s.stage[1].identity[3], 5);
}

TEST(ModemSettings, values_in_every_form_land_in_their_fields) {
    Settings s;
    std::string error;
    ASSERT_TRUE(
        parseOptions("inband=25@1000,verdict=none,xoffhold,flood,biterrors=1e-5,"
                     "flashrate=0x800,script=slow,erasetime=3000,,noack",
                     s, error))
        << error;
    EXPECT_EQ(s.stage[0].inbandValue, 25);
    EXPECT_EQ(s.stage[0].inbandAfter, 1000u);
    EXPECT_EQ(s.stage[0].verdict, kNoByte);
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

TEST_P(ModemSettingsRefuse, an_option_it_cannot_use_and_names_it) {
    Settings s;
    std::string error;
    EXPECT_FALSE(parseOptions(std::string("fast,") + GetParam(), s, error));
    EXPECT_NE(error.find(GetParam()), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, ModemSettingsRefuse,
                         testing::Values("bogus", "platform=256", "platform=-1", "verdict=x",
                                         "inband=25", "inband=25@0", "stage=3", "idbytes=5",
                                         "biterrors=2", "flashrate=0", "ack", "gap=1ms",
                                         "talkgap=0", "ack=+5", "seed= 5", "biterrors= 0.1",
                                         "biterrors=nan", "ack=0x100", "ack=0x", "seed=0x1g",
                                         "seed=18446744073709551616", "rxbuffer=0"));

TEST(ModemSettings, numbers_are_decimal_unless_0x_so_a_leading_zero_is_no_octal) {
    Settings s;
    std::string error;
    ASSERT_TRUE(parseOptions("ack=010,echo=0x1A,seed=18446744073709551615", s, error)) << error;
    EXPECT_EQ(s.stage[0].ackValue, 10);
    EXPECT_EQ(s.stage[1].echoValue, 0x1A);
    EXPECT_EQ(s.seed, 18446744073709551615ull);
}

TEST(ModemSettings, marks_that_cannot_work_are_refused) {
    Settings s;
    std::string error;
    EXPECT_FALSE(parseOptions("lowwater=600,highwater=500", s, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace modem
