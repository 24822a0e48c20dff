// The modem's time: the machine's picoseconds, and the milliseconds its settings are given in.
#pragma once

#include <cstdint>

#include "machines/pc/time.h"

namespace modem {

using pc::Picos;

constexpr Picos millis(uint32_t ms) {
    return static_cast<Picos>(ms) * pc::kPicosPerMilli;
}

}  // namespace modem
