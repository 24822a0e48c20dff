// The option parser on its own: switches that print nothing need no machine.
#include "runcontrol/options.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runrecords/records.h"
#include "support/case_name.h"

namespace {

// One row of the parser table: the switches to parse and the state the global records must hold
// afterwards. The settings are written out in full even where a switch leaves them alone, so a row
// also fails when a refused switch changes something: /c=5 gives ST_BAD_COM_PORT and still expects
// COM2, IRQ 3 and 0x2F8. The last two fields default to the load-time flags, so only the rows for
// /quiet and /pause name them.
struct OptionCase {
    const char* name;
    std::vector<const char*> arguments;  // parsed in order until one is not accepted
    int16_t status;                      // the last result
    uint8_t comPort;
    uint8_t irq;
    uint16_t basePort;
    int16_t bitRateHundreds;
    uint8_t divisor;
    uint16_t verbose = 1;
    uint16_t noPrompt = 0;
};

// GoogleTest prints a parameter through this operator; without it a failing row would be shown as
// a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const OptionCase& c) {
    return out << c.name;
}

class OptionParsing : public testing::TestWithParam<OptionCase> {};

// Parses the row's switches on freshly reset records and stops at the first result other than
// ST_PROCEED, so the switches after it must leave no trace. With /c=9 and /b=9600 the scan ends at
// /c=9, and the rate is still 576, not 96.
TEST_P(OptionParsing, gives_what_the_switches_say) {
    const OptionCase& c = GetParam();
    // The records are globals that outlive a test, so without this the switches of an earlier row
    // would show in this one.
    runRecordsReset();
    // An empty argument list never enters the loop, so this start value is the result that
    // no_switches expects.
    int16_t status = ST_PROCEED;
    for (const char* argument : c.arguments) {
        status = parseOption(argument);
        if (status != ST_PROCEED) {
            break;
        }
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(LinkSettings.comPort, c.comPort);
    EXPECT_EQ(LinkSettings.irq, c.irq);
    EXPECT_EQ(LinkSettings.basePort, c.basePort);
    EXPECT_EQ(LinkSettings.bitRateHundreds, c.bitRateHundreds);
    // The divisor is 1152 divided by the rate in hundreds: 1152 / 96 = 12 for 9600 bit/s, 1152 /
    // 576 = 2 for the default.
    EXPECT_EQ(LinkSettings.divisor, c.divisor);
    EXPECT_EQ(RunFlags.verbose, c.verbose);
    EXPECT_EQ(RunFlags.noPrompt, c.noPrompt);
}

// Defaults: COM2, IRQ 3, 0x2F8, 57600 bit/s (divisor 2).
INSTANTIATE_TEST_SUITE_P(
    Switches, OptionParsing,
    testing::Values(
        OptionCase{"no_switches", {}, ST_PROCEED, 2, 3, 0x2F8, 576, 2},
        OptionCase{"com1_ignores_trailing_text", {"/c=1xyz"}, ST_PROCEED, 1, 4, 0x3F8, 576, 2},
        OptionCase{"com4_upper_case", {"/C=4"}, ST_PROCEED, 4, 3, 0x2E8, 576, 2},
        OptionCase{"com_out_of_range", {"/c=5"}, ST_BAD_COM_PORT, 2, 3, 0x2F8, 576, 2},
        OptionCase{"com_empty_value", {"/c="}, ST_BAD_COM_PORT, 2, 3, 0x2F8, 576, 2},
        OptionCase{"com_without_equals", {"/c"}, ST_SYNTAX_C, 2, 3, 0x2F8, 576, 2},
        OptionCase{"rate_9600", {"/b=9600"}, ST_PROCEED, 2, 3, 0x2F8, 96, 12},
        OptionCase{"rate_96_upper_case", {"/B=96"}, ST_PROCEED, 2, 3, 0x2F8, 96, 12},
        OptionCase{"rate_96000_reads_as_9600", {"/b=96000"}, ST_PROCEED, 2, 3, 0x2F8, 96, 12},
        OptionCase{"rate_19200", {"/b=19200"}, ST_PROCEED, 2, 3, 0x2F8, 192, 6},
        OptionCase{"rate_38400", {"/b=38400"}, ST_PROCEED, 2, 3, 0x2F8, 384, 3},
        OptionCase{"rate_115200", {"/b=115200"}, ST_PROCEED, 2, 3, 0x2F8, 1152, 1},
        OptionCase{"rate_11", {"/b=11"}, ST_PROCEED, 2, 3, 0x2F8, 1152, 1},
        OptionCase{"rate_one_digit", {"/b=1"}, ST_BAD_BIT_RATE, 2, 3, 0x2F8, 576, 2},
        OptionCase{"rate_5", {"/b=5"}, ST_BAD_BIT_RATE, 2, 3, 0x2F8, 576, 2},
        OptionCase{"rate_empty", {"/b="}, ST_BAD_BIT_RATE, 2, 3, 0x2F8, 576, 2},
        OptionCase{"rate_without_equals", {"/b9600"}, ST_SYNTAX_B, 2, 3, 0x2F8, 576, 2},
        OptionCase{"base_3e8", {"/a=3e8"}, ST_PROCEED, 5, 3, 0x3E8, 576, 2},
        OptionCase{"base_empty_keeps_address", {"/a="}, ST_PROCEED, 5, 3, 0x2F8, 576, 2},
        OptionCase{"base_not_hex_at_first", {"/a=g"}, ST_NOT_HEX, 5, 3, 0x2F8, 576, 2},
        OptionCase{"base_longer_than_a_word_keeps_low_16_bits",
                   {"/a=12345"},
                   ST_PROCEED,
                   5,
                   3,
                   0x2345,
                   576,
                   2},
        OptionCase{"base_without_equals", {"/a3e8"}, ST_SYNTAX_A, 2, 3, 0x2F8, 576, 2},
        OptionCase{"com3_then_irq2_is_custom", {"/c=3", "/i=2"}, ST_PROCEED, 5, 2, 0x3E8, 576, 2},
        OptionCase{"irq2_then_com3_is_com3", {"/i=2", "/c=3"}, ST_PROCEED, 3, 4, 0x3E8, 576, 2},
        OptionCase{"irq6", {"/i=6"}, ST_BAD_IRQ, 5, 3, 0x2F8, 576, 2},
        OptionCase{
            "irq_without_equals_is_custom_anyway", {"/i2"}, ST_SYNTAX_I, 5, 3, 0x2F8, 576, 2},
        OptionCase{"irq7", {"/I=7"}, ST_PROCEED, 5, 7, 0x2F8, 576, 2},
        OptionCase{"unknown_letter", {"/x"}, ST_BAD_PARAMETER, 2, 3, 0x2F8, 576, 2},
        OptionCase{"no_slash", {"c=1"}, ST_BAD_PARAMETER, 2, 3, 0x2F8, 576, 2},
        OptionCase{"lone_slash", {"/"}, ST_BAD_PARAMETER, 2, 3, 0x2F8, 576, 2},
        OptionCase{"empty_argument", {""}, ST_BAD_PARAMETER, 2, 3, 0x2F8, 576, 2},
        OptionCase{
            "scan_stops_at_first_error", {"/c=9", "/b=9600"}, ST_BAD_COM_PORT, 2, 3, 0x2F8, 576, 2},
        OptionCase{"later_switch_overrides", {"/b=96", "/b=19"}, ST_PROCEED, 2, 3, 0x2F8, 192, 6},
        OptionCase{"quiet_word", {"/quiet"}, ST_PROCEED, 2, 3, 0x2F8, 576, 2, 0, 0},
        OptionCase{"pause_word_skips_question", {"/pause"}, ST_PROCEED, 2, 3, 0x2F8, 576, 2, 1, 1},
        OptionCase{"t_alone_is_ok_without_credits", {"/t"}, ST_OK, 2, 3, 0x2F8, 576, 2},
        OptionCase{"tv_is_ok_without_credits", {"/TV"}, ST_OK, 2, 3, 0x2F8, 576, 2},
        OptionCase{"tva_is_ok_without_credits", {"/tva"}, ST_OK, 2, 3, 0x2F8, 576, 2}),
    fwxtest::caseName);

// The four switches move all seven values away from their defaults: /c=1 sets port 1, IRQ 4 and
// 0x3F8, /b=115200 sets 1152 and divisor 1, /q clears verbose and /p sets noPrompt. Each
// expectation would therefore fail if the reset missed its field.
TEST(Options, reset_restores_the_load_time_settings) {
    parseOption("/c=1");
    parseOption("/b=115200");
    parseOption("/q");
    parseOption("/p");
    runRecordsReset();
    EXPECT_EQ(LinkSettings.comPort, 2);
    EXPECT_EQ(LinkSettings.irq, 3);
    EXPECT_EQ(LinkSettings.basePort, 0x2F8);
    EXPECT_EQ(LinkSettings.bitRateHundreds, 576);
    EXPECT_EQ(LinkSettings.divisor, 2);
    EXPECT_EQ(RunFlags.verbose, 1);
    EXPECT_EQ(RunFlags.noPrompt, 0);
}

// Any argument at all, as a batch file or a slip of the keyboard may give it: the result is a
// status of the parser and the settings stay ones the link can use. Switches that print (the
// help and credits letters) are left to the runs on the PC model.
TEST(Options, any_argument_gives_a_parser_status_and_settings_the_link_can_use) {
    // The slash and the equals sign stand in it twice, which makes well-formed switches more
    // frequent. The bytes 0x80 and 0xFF are negative where char is signed, so they also try the
    // parser's handling of characters outside ASCII.
    const std::string alphabet = "/=/=aAbBcCiIpPqQxX0123456789abcdefABCDEF xyz\x80\xff\x01";
    // A fixed seed and plain remainders give the same arguments on every run and with every
    // standard library; the results of the library's distributions may differ between
    // implementations.
    std::mt19937 random(20261222);
    for (int round = 0; round < 20000; ++round) {
        // Each round starts from the defaults, so a failure depends on the one argument printed
        // with it and not on the rounds before.
        runRecordsReset();
        std::string argument;
        const size_t length = random() % 10;
        for (size_t i = 0; i < length; ++i) {
            argument.push_back(alphabet[random() % alphabet.size()]);
        }
        if (argument.size() >= 2 && argument[0] == '/' &&
            (argument[1] == '?' || argument[1] == 't' || argument[1] == 'T')) {
            continue;
        }
        const int16_t status = parseOption(argument.c_str());
        // This counts on the parser's error statuses being numbered without a gap from
        // ST_BAD_PARAMETER to ST_SYNTAX_I. A new error status has to go inside that range or be
        // added here.
        ASSERT_TRUE(status == ST_PROCEED || (status >= ST_BAD_PARAMETER && status <= ST_SYNTAX_I))
            << "argument \"" << argument << "\" gave " << status;
        // The settings are checked after refused arguments too: /i=6 returns an error but must
        // leave a usable IRQ behind, here still 3. Port 5 is the custom port that /a and /i
        // select.
        const uint8_t irq = LinkSettings.irq;
        EXPECT_TRUE(irq == 2 || irq == 3 || irq == 4 || irq == 5 || irq == 7) << argument;
        EXPECT_GE(LinkSettings.comPort, 1) << argument;
        EXPECT_LE(LinkSettings.comPort, 5) << argument;
        // Rate and divisor must change together: 96 * 12, 192 * 6, 384 * 3, 576 * 2 and 1152 * 1
        // all give 1152. A switch that stored only one of the two would break the product.
        EXPECT_EQ(LinkSettings.divisor * LinkSettings.bitRateHundreds, 1152) << argument;
    }
}

// What a host reads before the run: the same settings and statuses as the parser, and the
// switches that would show something end the scan without showing it (there is no machine
// here to show it on).
TEST(Options, the_check_reads_as_the_parser_and_shows_nothing) {
    for (const char* shown : {"/?", "/TVK", "/tvk", "/t"}) {
        runRecordsReset();
        EXPECT_EQ(checkOption(shown), ST_OK) << shown;
    }
    const std::string alphabet = "/=/=aAbBcCiIpPqQxX0123456789abcdefABCDEF xyz\x80\xff";
    std::mt19937 random(20261225);
    for (int round = 0; round < 5000; ++round) {
        // The leading slash is fixed here, so that more of the rounds get as far as a switch
        // letter; a length of 0 leaves the lone slash.
        std::string argument = "/";
        const size_t length = random() % 9;
        for (size_t i = 0; i < length; ++i) {
            argument.push_back(alphabet[random() % alphabet.size()]);
        }
        if (argument.size() >= 2 &&
            (argument[1] == '?' || argument[1] == 't' || argument[1] == 'T')) {
            continue;
        }
        runRecordsReset();
        const int16_t parsed = parseOption(argument.c_str());
        // Both functions write the same global record, so the parser's result has to be copied
        // before the reset wipes it.
        const LinkSettingsRecord afterParse = LinkSettings;
        // Without this second reset the check would start from the parser's settings, and a check
        // that stored nothing would still compare equal.
        runRecordsReset();
        EXPECT_EQ(checkOption(argument.c_str()), parsed) << argument;
        EXPECT_EQ(LinkSettings.basePort, afterParse.basePort) << argument;
        EXPECT_EQ(LinkSettings.comPort, afterParse.comPort) << argument;
        EXPECT_EQ(LinkSettings.irq, afterParse.irq) << argument;
        EXPECT_EQ(LinkSettings.divisor, afterParse.divisor) << argument;
    }
}

}  // namespace
