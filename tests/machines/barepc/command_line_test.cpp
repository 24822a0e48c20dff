// The boot command line: the program gets the words after the kernel's path, the machine the
// fwx. words, and a line it cannot take is refused whole.
#include "machines/barepc/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using barepc::CommandLine;
using barepc::CommandLineResult;

// Copies the arguments out for comparison, and checks on the way that argv ends with a null
// pointer, as main's does.
std::vector<std::string> words(const CommandLine& line) {
    std::vector<std::string> out;
    for (int i = 0; i < line.argc; ++i) {
        out.emplace_back(line.argv[i]);
    }
    EXPECT_EQ(line.argv[line.argc], nullptr);
    return out;
}

using Words = std::vector<std::string>;

TEST(CommandLine, machine_words_are_taken_out_and_the_rest_split_on_spaces) {
    // One object serves all the calls, so each must also clear what the last one left:
    // debugConsole goes back to false and argc to 0.
    CommandLine line{};
    // Two spaces and a tab separate words like a single space, and fwx.debugcon does not reach
    // argv.
    EXPECT_EQ(barepc::splitCommandLine("/boot/fwx-pc  /c=1\t/b=19200 fwx.debugcon /q", line),
              CommandLineResult::Ok);
    EXPECT_EQ(words(line), (Words{"/boot/fwx-pc", "/c=1", "/b=19200", "/q"}));
    EXPECT_TRUE(line.debugConsole);

    EXPECT_EQ(barepc::splitCommandLine("/boot/fwx-pc", line), CommandLineResult::Ok);
    EXPECT_EQ(words(line), Words{"/boot/fwx-pc"});
    EXPECT_FALSE(line.debugConsole);

    // The kernel's path is argv[0] whatever it looks like.
    EXPECT_EQ(barepc::splitCommandLine("fwx.kernel /?", line), CommandLineResult::Ok);
    EXPECT_EQ(words(line), (Words{"fwx.kernel", "/?"}));

    // A null line is taken as an empty one: no words, not even a path.
    EXPECT_EQ(barepc::splitCommandLine(nullptr, line), CommandLineResult::Ok);
    EXPECT_EQ(line.argc, 0);
}

TEST(CommandLine, an_unknown_machine_word_is_refused_and_named) {
    CommandLine line{};
    EXPECT_EQ(barepc::splitCommandLine("k fwx.debugcon fwx.bogus /q", line),
              CommandLineResult::UnknownMachineWord);
    EXPECT_STREQ(line.badWord, "fwx.bogus");
    // The good machine word before the bad one still takes effect.
    EXPECT_TRUE(line.debugConsole);
}

TEST(CommandLine, too_many_words_or_characters_are_refused_with_debugcon_still_seen) {
    CommandLine line{};
    std::string many = "k fwx.debugcon";
    // With the path this makes kArgumentLimit + 1 words for the program, one too many; argc stops
    // at the limit.
    for (int i = 0; i < barepc::kArgumentLimit; ++i) {
        many += " /q";
    }
    EXPECT_EQ(barepc::splitCommandLine(many.c_str(), line), CommandLineResult::TooManyWords);
    EXPECT_EQ(line.argc, barepc::kArgumentLimit);
    EXPECT_TRUE(line.debugConsole);

    // The prefix has 15 characters, so the line is kCommandLineLimit - 1 long, the longest
    // accepted. One more x reaches the limit and is refused.
    const std::string longest =
        "k fwx.debugcon " + std::string(barepc::kCommandLineLimit - 16, 'x');
    EXPECT_EQ(barepc::splitCommandLine(longest.c_str(), line), CommandLineResult::Ok);
    EXPECT_EQ(barepc::splitCommandLine((longest + "x").c_str(), line), CommandLineResult::TooLong);
    EXPECT_TRUE(line.debugConsole);
}

}  // namespace
