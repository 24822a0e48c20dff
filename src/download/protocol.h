// The protocol constants of the modem's download mode, from the build's modem profile. The
// simulated modem takes them from here too, so the two sides cannot disagree.
#pragma once

#include <cstdint>

#include "protocol_profile.h"

// "AT" and the eight-byte access code; no line terminator follows.
inline constexpr uint8_t WakeSequence[10] = {'A', 'T', FWX_PROFILE_ACCESS_CODE};
inline constexpr uint8_t AckValues[3] = {FWX_PROFILE_ACK_VALUES};
inline constexpr uint8_t SyncByte = FWX_PROFILE_SYNC_BYTE;
inline constexpr uint8_t LoaderCommandPair[2] = {FWX_PROFILE_LOADER_COMMAND_PAIR};
inline constexpr uint8_t ModemCodeCommandPair[2] = {FWX_PROFILE_MODEM_CODE_COMMAND_PAIR};

// Accepted platform identifiers, in the order they are compared.
inline constexpr int16_t PlatformTable[5] = {13, 12, 2, 5, 9};
// Accepted country codes besides 0xE2.
inline constexpr int16_t CountryTable[1] = {0};
inline constexpr uint8_t kCountryAlwaysAccepted = 0xE2;
// The byte sent in place of a go command when the modem is refused.
inline constexpr uint8_t kRefusalByte = 0x00;
