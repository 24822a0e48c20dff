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
    CommandLine line{};
    EXPECT_EQ(barepc::splitCommandLine("/boot/fwx-pc  /c=1\t/b=19200 fwx.debugcon /q", line),
              CommandLineResult::Ok);
    EXPECT_EQ(words(line), (Words{"/boot/fwx-pc", "/c=1", "/b=19200", "/q"}));
    EXPECT_TRUE(line.debugConsole);

    EXPECT_EQ(barepc::splitCommandLine("/boot/fwx-pc", line), CommandLineResult::Ok);
    EXPECT_EQ(words(line), Words{"/boot/fwx-pc"});
    EXPECT_FALSE(line.debugConsole);
    EXPECT_FALSE(line.pciCard);
    EXPECT_FALSE(line.pciList);

    EXPECT_EQ(barepc::splitCommandLine("k fwx.pci /q fwx.pcilist", line), CommandLineResult::Ok);
    EXPECT_EQ(words(line), (Words{"k", "/q"}));
    EXPECT_TRUE(line.pciCard);
    EXPECT_TRUE(line.pciList);

    // The kernel's path is argv[0] whatever it looks like.
    EXPECT_EQ(barepc::splitCommandLine("fwx.kernel /?", line), CommandLineResult::Ok);
    EXPECT_EQ(words(line), (Words{"fwx.kernel", "/?"}));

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

// Every word of the longest line is the program's (a DOS command tail of 126 characters is
// far shorter); a line longer than that is refused, fwx.debugcon in it still seen.
TEST(CommandLine, every_word_of_a_line_that_fits_is_taken_and_a_longer_line_refused) {
    CommandLine line{};
    std::string many = "k fwx.debugcon";
    while (many.size() + 2 < barepc::kCommandLineLimit) {
        many += " q";
    }
    many += "q";  // the longest line, 1023 characters, ends in "qq"
    ASSERT_EQ(many.size(), barepc::kCommandLineLimit - 1u);
    EXPECT_EQ(barepc::splitCommandLine(many.c_str(), line), CommandLineResult::Ok);
    EXPECT_EQ(line.argc, 1 + static_cast<int>(many.size() - 14) / 2);
    EXPECT_STREQ(line.argv[line.argc - 1], "qq");
    EXPECT_TRUE(line.debugConsole);
    // The most words a line can hold, each of one character.
    std::string words = "k";
    while (words.size() + 2 < barepc::kCommandLineLimit) {
        words += " x";
    }
    EXPECT_EQ(barepc::splitCommandLine(words.c_str(), line), CommandLineResult::Ok);
    EXPECT_EQ(line.argc, barepc::kArgumentLimit);

    EXPECT_EQ(barepc::splitCommandLine((many + "x").c_str(), line), CommandLineResult::TooLong);
    EXPECT_TRUE(line.debugConsole);
}

}  // namespace
