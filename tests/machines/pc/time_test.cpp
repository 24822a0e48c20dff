// The rate and bit-time arithmetic that the UART model, the line, the modem and the host
// attachments share.
#include "machines/pc/time.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

TEST(BitTime, rates_of_the_8250_divisors_give_the_divisors_exact_bit_time_and_back) {
    for (const uint16_t divisor : std::initializer_list<uint16_t>{1, 2, 3, 6, 12, 96, 384}) {
        const int32_t rate = pc::bitRate(divisor);
        EXPECT_EQ(pc::bitTimeAt(rate), pc::bitTime(divisor)) << divisor;
        EXPECT_EQ(pc::rateOf(pc::bitTime(divisor)), rate) << divisor;
    }
}

TEST(BitTime, another_rate_is_rounded_and_no_rate_does_not_clock) {
    // 1e12 / 7000 = 142,857,142.86 ps.
    EXPECT_EQ(pc::bitTimeAt(7'000), 142'857'143);
    EXPECT_EQ(pc::rateOf(142'857'143), 7'000);
    // 1 bit/s divides 115200 but needs a divisor past the 16-bit latch.
    EXPECT_EQ(pc::bitTimeAt(1), pc::kPicosPerSecond);
    EXPECT_EQ(pc::bitTimeAt(0), 0);
    EXPECT_EQ(pc::bitTimeAt(-9'600), 0);
    EXPECT_EQ(pc::rateOf(0), 0);
    EXPECT_EQ(pc::bitRate(0), 0);
}

}  // namespace
