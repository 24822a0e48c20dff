// Time on the PC model: one 64-bit count of picoseconds since the machine was reset. A
// picosecond is fine enough that a character at 115,200 bit/s (86.8 us) and a timer tick
// (54.9 ms) both come out exact to far below anything observable, and 2^63 ps is 106 days.
#pragma once

#include <cstdint>

namespace pc {

using Picos = int64_t;

// A time that never comes: what an event that is not scheduled is due at.
inline constexpr Picos kNever = INT64_MAX;

inline constexpr Picos kPicosPerNano = 1'000;
inline constexpr Picos kPicosPerMicro = 1'000'000;
inline constexpr Picos kPicosPerMilli = 1'000'000'000;
inline constexpr Picos kPicosPerSecond = 1'000'000'000'000;

// The 8253 timer input runs at 1,193,182 Hz; the BIOS programs channel 0 to divide by 65,536.
inline constexpr int64_t kTimerInputHz = 1'193'182;
inline constexpr int64_t kTimerDivide = 65'536;

// The time of timer tick `n` (tick 1 is the first after reset), computed from n so that the
// ticks never drift: n * 65536 / 1193182 s.
constexpr Picos tickTime(int64_t n) {
    // n * 65536 * 10^12 overflows 64 bits after about 140,000 ticks; split the product.
    const int64_t whole = (n * kTimerDivide) / kTimerInputHz;
    const int64_t rest = (n * kTimerDivide) % kTimerInputHz;
    return whole * kPicosPerSecond + (rest * kPicosPerSecond) / kTimerInputHz;
}

// The 8250's clock is 1.8432 MHz and its baud generator divides by 16, so divisor 1 gives
// 115,200 bit/s. One bit time at divisor d, rounded to the picosecond.
constexpr Picos bitTime(uint16_t divisor) {
    return (static_cast<Picos>(divisor) * 16 * kPicosPerSecond + 921'600) / 1'843'200;
}

// The bit rate of divisor 1: the 8250's clock over its baud generator's 16.
inline constexpr int32_t kTopBitRate = 115'200;

// The divisor whose bit time `time` is (the inverse of bitTime), 0 for none.
constexpr uint16_t divisorOf(Picos time) {
    if (time <= 0) {
        return 0;
    }
    return static_cast<uint16_t>((time * 1'843'200 + 8 * kPicosPerSecond) / (16 * kPicosPerSecond));
}

// The bit rate of a divisor, 0 for divisor 0 (the 8250 then does not clock at all).
constexpr int32_t bitRate(uint16_t divisor) {
    return divisor == 0 ? 0 : kTopBitRate / divisor;
}

// The largest divisor the 8250's 16-bit latch holds.
inline constexpr int32_t kMaxDivisor = 65'535;

// One bit time at `rate` bit/s: exactly that of the 8250's divisor for the rates it can make,
// so that both ends of a line at "the same" rate agree to the picosecond; otherwise rounded
// (a rate below 115200 / 65535 has no divisor). 0 for no rate.
constexpr Picos bitTimeAt(int32_t rate) {
    if (rate <= 0) {
        return 0;
    }
    if (kTopBitRate % rate == 0 && kTopBitRate / rate <= kMaxDivisor) {
        return bitTime(static_cast<uint16_t>(kTopBitRate / rate));
    }
    return (kPicosPerSecond + rate / 2) / rate;
}

// The bit rate of a bit time, rounded; 0 for a side that does not clock.
constexpr int32_t rateOf(Picos bitTime) {
    return bitTime <= 0 ? 0 : static_cast<int32_t>((kPicosPerSecond + bitTime / 2) / bitTime);
}

}  // namespace pc
