// The words of the modem's download mode, as both ends of the line speak them: the wake
// sequence, the acknowledgement values, the sync byte, the command pairs, the refusal byte and
// the XON/XOFF flow-control characters. The program's download protocol and the simulated
// modem both take them from here, so the two sides cannot disagree; the values of the
// handshake come from the build's modem profile.
#pragma once

#include <cstdint>

#include "protocol_profile.h"

// "AT" and the eight-byte access code; no line terminator follows.
inline constexpr uint8_t WakeSequence[10] = {'A', 'T', FWX_PROFILE_ACCESS_CODE};
inline constexpr uint8_t AckValues[3] = {FWX_PROFILE_ACK_VALUES};
inline constexpr uint8_t SyncByte = FWX_PROFILE_SYNC_BYTE;
inline constexpr uint8_t LoaderCommandPair[2] = {FWX_PROFILE_LOADER_COMMAND_PAIR};
inline constexpr uint8_t ModemCodeCommandPair[2] = {FWX_PROFILE_MODEM_CODE_COMMAND_PAIR};

// The country code in the identity reply that every downloader accepts.
inline constexpr uint8_t kCountryAlwaysAccepted = 0xE2;
// The byte sent in place of a go command when the modem is refused.
inline constexpr uint8_t kRefusalByte = 0x00;

// Flow control from the modem while an image streams: XOFF asks the sender to stop, XON to
// go on. The program never sends either.
inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;
