// The text attribute as the BIOS keeps it, for both PCs and the consoles that show their
// screens: the attribute of the text mode the program starts in, and the background call.
#pragma once

#include <cstdint>

#include "platform/text_codes.h"

namespace firmware {

// Grey on black: the attribute the text mode starts with and the mode restore puts back.
inline constexpr uint8_t kNormalAttribute =
    text_attribute::of(text_attribute::kGrey, text_attribute::kBlack);

// `attribute` with its background colour set to `colour` (0 to 7), foreground and blink kept.
constexpr uint8_t withBackground(uint8_t attribute, uint8_t colour) {
    return static_cast<uint8_t>(
        (attribute & ~text_attribute::kBackgroundMask) |
        ((colour << text_attribute::kBackgroundShift) & text_attribute::kBackgroundMask));
}

}  // namespace firmware
