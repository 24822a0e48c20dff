// The printf subset that standard output uses on both PCs gives what the C library gives.
#include "machines/firmware/format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Formats the same arguments with firmware::formatText and with snprintf and compares both the
// buffers and the returned lengths. expectSame repeats each format at three buffer sizes, so that
// every conversion is also tried cut short. The last test uses fixed expectations for truncation
// and for a size of zero.
struct Both {
    std::string ours;
    std::string library;
    size_t ourLength;
    int libraryLength;
};

template <typename... Args>
Both formatBoth(size_t size, const char* format, Args... args) {
    // The filler makes bytes behind the terminator part of the comparison, since the whole string
    // is compared and not just the text up to the NUL.
    std::string ours(size, '#');
    std::string library(size, '#');
    const size_t ourLength = firmware::formatText(ours.data(), size, format, args...);
    const int libraryLength = std::snprintf(library.data(), size, format, args...);
    return Both{ours, library, ourLength, libraryLength};
}

template <typename... Args>
void expectSame(const char* format, Args... args) {
    // Room for everything, for three characters and the NUL, and for the NUL alone: "(-112)"
    // becomes "(-1" at size 4, yet its length stays 6.
    for (const size_t size : {size_t{512}, size_t{4}, size_t{1}}) {
        const Both both = formatBoth(size, format, args...);
        EXPECT_EQ(both.ours, both.library) << format << " into " << size;
        EXPECT_EQ(both.ourLength, static_cast<size_t>(both.libraryLength)) << format;
    }
}

TEST(Format, conversions_of_the_program_read_as_the_c_library_writes_them) {
    expectSame("  ERROR(%02d) Modem not responding\n", 13);
    expectSame("  ERROR(%02d) x\n", 4);
    expectSame("(%02d)", -112);  // a modem byte of 0x90, sign-extended
    expectSame("(%02d)", 0);
    expectSame("  COM Port   :%2d\n", 2);
    expectSame(":%2d:", 123);
    expectSame("  Base Addr  : 0x%3X\n", 0x2F8);
    expectSame("0x%3X", 0x2F);
    expectSame("0x%3X", 0xFFFF);
    expectSame("  Bit Rate   : %ld bps\n\n", 115200L);
    expectSame("%ld", -2147483647L - 1);
    // The smallest int, whose magnitude no int can hold; it is written as a subtraction because
    // 2147483648 is no int literal.
    expectSame("%d", -2147483647 - 1);
    expectSame("%s and %s", "text", "");
    expectSame("[%5s|%-5s]", "ab", "cd");
    expectSame("%c%c", 'Y', 'N');
    expectSame("%x %X %u", 0xabcu, 0xabcu, 4000000000u);
    // A minus flag overrides the zero flag, so the last one pads 7 with blanks on the right.
    expectSame("[%-4d|%04d|%-04d]", -7, -7, 7);
    expectSame("100%% done");
    expectSame("no conversions at all");
}

TEST(Format, text_cut_short_is_terminated_and_its_whole_length_returned) {
    char out[6] = "#####";
    EXPECT_EQ(firmware::formatText(out, sizeof out, "%s-%d", "abcd", 42), 7u);
    EXPECT_STREQ(out, "abcd-");
    char untouched = '#';
    EXPECT_EQ(firmware::formatText(&untouched, 0, "%d", 5), 1u);
    EXPECT_EQ(untouched, '#');
}

}  // namespace
