// Which modems the downloader accepts, from the identity reply of the handshake.
#pragma once

#include <cstdint>

// Accepted platform identifiers, in the order they are compared.
inline constexpr int16_t PlatformTable[5] = {13, 12, 2, 5, 9};
// Accepted country codes besides kCountryAlwaysAccepted.
inline constexpr int16_t CountryTable[1] = {0};
