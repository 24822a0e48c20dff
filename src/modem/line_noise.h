// Bit errors on the modem's line: each data bit of a character, in either direction, flips with
// the settings' probability. One generator serves both directions, so that a seed gives the
// same errors on every run.
#pragma once

#include <cstdint>

#include "modem/observations.h"
#include "modem/settings.h"

namespace modem {

class LineNoise {
  public:
    LineNoise(const Settings& settings, Observations& seen);

    // `byte` as it crosses the line; each flipped bit counts in the observations.
    uint8_t apply(uint8_t byte) { return quiet_ ? byte : flip(byte); }
    // No bit ever flips: apply gives back what it takes.
    bool quiet() const { return quiet_; }

  private:
    uint8_t flip(uint8_t byte);

    const double bitErrorRate_;
    const bool quiet_;  // no bit ever flips, and the generator is not drawn from
    uint64_t state_;
    Observations& seen_;
};

}  // namespace modem
