/*
 * Checks that rate changes written by QEMU's side into a descriptor come out of LineReports per
 * serial port base. Bytes arrive either as binary kernel records or as QEMU trace text, chosen by
 * the first argument of create. Each test writes bytes, calls collect to read them in, then takes
 * changes for one base until none is left.
 */
#include "machines/qemu/line_reports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

using fwxqemu::LineReports;
using fwxqemu::RateChange;

void send(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// A kernel record: base, characters written before, divisor, least significant byte first.
std::string record(uint16_t base, uint32_t after, uint16_t divisor) {
    std::string bytes;
    for (const auto& [value, size] :
         {std::pair<uint32_t, int>{base, 2}, {after, 4}, {divisor, 2}}) {
        for (int i = 0; i < size; ++i) {
            // Shifting puts the low byte first: 0x2F8 as two bytes becomes F8 02. A record is 2 +
            // 4 + 2 = 8 bytes.
            bytes += static_cast<char>(value >> (8 * i));
        }
    }
    return bytes;
}

TEST(LineReports, kernel_records_reach_their_board_in_order_also_when_split) {
    auto reports = LineReports::create(false, {0x2F8, 0x3F8});
    ASSERT_TRUE(reports);
    const std::string both = record(0x2F8, 0, 2) + record(0x3F8, 7, 12) + record(0x2F8, 10, 6);
    // Eleven bytes are the first record of 8 and 3 bytes of the second, so the split falls inside
    // a record.
    send(reports->qemuSideFd(), both.substr(0, 11));
    reports->collect();
    RateChange change;
    ASSERT_TRUE(reports->take(0x2F8, change));
    EXPECT_EQ(change.after, 0u);
    // The rate is 115200 over the divisor: 2 gives 57600, 6 gives 19200 and 12 gives 9600.
    EXPECT_EQ(change.rate, 57600);
    EXPECT_FALSE(reports->take(0x3F8, change));  // its record has not all come
    send(reports->qemuSideFd(), both.substr(11));
    reports->collect();
    ASSERT_TRUE(reports->take(0x2F8, change));
    EXPECT_EQ(change.after, 10u);
    EXPECT_EQ(change.rate, 19200);
    ASSERT_TRUE(reports->take(0x3F8, change));
    EXPECT_EQ(change.after, 7u);
    EXPECT_EQ(change.rate, 9600);
    EXPECT_FALSE(reports->take(0x2F8, change));
    EXPECT_EQ(reports->qemuTraceFd(), -1);
}

TEST(LineReports, a_divisor_of_zero_sets_no_rate) {
    auto reports = LineReports::create(false, {0x2F8});
    ASSERT_TRUE(reports);
    send(reports->qemuSideFd(), record(0x2F8, 3, 0));
    reports->collect();
    RateChange change;
    EXPECT_FALSE(reports->take(0x2F8, change));
}

// QEMU's trace names no board: each rate goes to every board, from the next character on.
TEST(LineReports, the_trace_gives_each_board_the_rate_from_the_next_character_on) {
    auto reports = LineReports::create(true, {0x2F8, 0x3F8});
    ASSERT_TRUE(reports);
    ASSERT_GE(reports->qemuTraceFd(), 0);
    // Only the first line counts here: the second is another event, and the third, which has a
    // prefix before the event's name, is cut inside "stop=1".
    send(reports->qemuTraceFd(),
         "serial_update_parameters baudrate=57600 parity='N' data=8 stop=1\n"
         "some_other_event baudrate=300\n"
         "1234@1.000002:serial_update_parameters baudrate=9600 parity='N' data=8 st");
    reports->collect();
    RateChange change;
    for (const uint16_t base : {uint16_t{0x2F8}, uint16_t{0x3F8}}) {
        ASSERT_TRUE(reports->take(base, change)) << base;
        EXPECT_EQ(change.after, RateChange::kFromNow);
        EXPECT_EQ(change.rate, 57600);
        EXPECT_FALSE(reports->take(base, change)) << "a line not ended is not read yet";
    }
    send(reports->qemuTraceFd(), "op=1\n");
    reports->collect();
    ASSERT_TRUE(reports->take(0x3F8, change));
    EXPECT_EQ(change.rate, 9600);
}

}  // namespace
