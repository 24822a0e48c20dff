/*
 * Checks how the station's command line becomes its options, with a one-line failure for each bad
 * word, and that the help text stays narrow. Each command line is written as one string and split
 * into words before parsing. The parser fills an options object passed by reference and returns a
 * status, so the fields are looked at only after success.
 */
#include "station/station_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits at whitespace with no quoting, so no word can hold a space: "A 1=x" arrives as the two
// words "A" and "1=x".
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

TEST(StationOptions, slots_options_and_the_switches_after_the_double_dash) {
    station::StationOptions options;
    // Values are given both after '=' and as the next word, and slots stand between options. Past
    // the "--" nothing is parsed: the second --watch lands among the switches.
    ASSERT_TRUE(station::parseStationOptions(
        words("--watch --retries=2 --log run.jsonl --csv=run.csv A1=/dev/ttyUSB0 /dev/ttyUSB1 "
              "--keep-output out --fwx ./fwx -- /b=115200 --watch /c=1"),
        options));
    EXPECT_TRUE(options.watch);
    EXPECT_EQ(options.retries, 2);
    EXPECT_EQ(options.logPath, "run.jsonl");
    EXPECT_EQ(options.csvPath, "run.csv");
    EXPECT_EQ(options.keepOutput, "out");
    EXPECT_EQ(options.fwxProgram, "./fwx");
    ASSERT_EQ(options.slots.size(), 2u);
    EXPECT_EQ(options.slots[0].name, "A1");
    EXPECT_EQ(options.slots[1].name, "ttyUSB1");
    EXPECT_EQ(options.switches, words("/b=115200 --watch /c=1"));
}

TEST(StationOptions, a_bad_option_is_one_line_and_a_bad_setting) {
    const struct {
        const char* line;
        const char* failure;
    } cases[] = {
        {"--bogus", "unknown option --bogus (fwx-station --help lists the options)"},
        {"--log", "--log needs a file"},
        {"--log=", "--log needs a file"},
        {"--keep-output", "--keep-output needs a folder"},
        {"--retries", "--retries needs a number"},
        {"--retries 10", "--retries 10: a number from 0 to 9"},
        {"--retries=-1", "--retries -1: a number from 0 to 9"},
        {"--watch=yes", "--watch takes no value"},
        {"A 1=x", ""},  // two words: "A" is a slot, "1=x" too
        {"bad:name=/dev/x", "slot bad:name: a name is 1 to 16 letters, digits, '.', '_' or '-'"},
    };
    for (const auto& c : cases) {
        // A fresh object for each row keeps values set by an earlier row from leaking in.
        station::StationOptions options;
        const fwx::Status parsed = station::parseStationOptions(words(c.line), options);
        // An empty failure text marks a row that has to be accepted.
        if (*c.failure == '\0') {
            EXPECT_TRUE(parsed) << c.line;
            continue;
        }
        ASSERT_FALSE(parsed) << c.line;
        EXPECT_EQ(parsed.failure().message, c.failure);
        EXPECT_EQ(parsed.failure().status, 64);
    }
}

TEST(StationOptions, the_help_fits_eighty_columns) {
    std::istringstream help(
        station::stationUsage("/dev/ttyUSB0 A2=/dev/ttyUSB1", "~/.config/fwx/station.conf"));
    for (std::string line; std::getline(help, line);) {
        // getline drops the newline, so 79 counts visible characters and leaves the eightieth
        // column free.
        EXPECT_LE(line.size(), 79u) << line;
    }
}

}  // namespace
