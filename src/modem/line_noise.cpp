/*
 * Draws once per data bit, whether or not it flips, so the error pattern depends on how many
 * characters have crossed before.
 */
#include "modem/line_noise.h"

namespace modem {

// The added 1 keeps seed 0 off the all-zero state, which xorshift can never leave.
LineNoise::LineNoise(const Settings& settings, Observations& seen)
    : bitErrorRate_(settings.bitErrorRate),
      quiet_(settings.bitErrorRate <= 0.0),
      state_(settings.seed * 0x9E3779B97F4A7C15ull + 1),
      seen_(seen) {}

uint8_t LineNoise::flip(uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) {
        // xorshift64*: cheap, and the same seed gives the same errors.
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const uint64_t draw = state_ * 0x2545F4914F6CDD1Dull;
        // The top 53 bits scale to 0 up to just under 1, so a rate of 1 flips every bit.
        const double uniform = static_cast<double>(draw >> 11) * 0x1.0p-53;
        if (uniform < bitErrorRate_) {
            byte = static_cast<uint8_t>(byte ^ (1u << bit));
            ++seen_.bitErrors;
        }
    }
    return byte;
}

}  // namespace modem
