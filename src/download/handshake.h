// The download-mode handshake's timing and rates. The operation itself is declared in
// download/download.h.
#pragma once

#include <cstdint>

// One whole handshake runs against this budget; it is set once and never refreshed.
inline constexpr uint16_t kHandshakeBudgetTicks = 180;
// After the sync byte is sent, whatever arrives for this long is dropped: the modem's receiver
// settling at the new rate may produce a stray byte.
inline constexpr uint16_t kSyncDiscardTicks = 2;
// The sync byte goes out at 19,200 bit/s and its echo comes back at 9,600 bit/s.
inline constexpr uint8_t kSyncSendDivisor = 6;
inline constexpr uint8_t kSyncEchoDivisor = 12;
// What an identity position holds when no byte reached it before the budget ran out. It is
// neither an accepted platform nor an accepted country nor a zero reserved byte, so a modem
// whose identity never arrived is refused.
inline constexpr uint8_t kUnfilledReplyByte = 0xFF;
