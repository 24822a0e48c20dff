// The image streamer: pumps a payload into the transmit queue, paced by the send window, and
// stops at the first byte the modem sends back while the image is on its way.
#pragma once

#include <cstdint>

#include "runrecords/records.h"

// The progress bar: one tick of kProgressTick per kProgressStep bytes fills one of
// kProgressCells cells; the modem code's 322,851 bytes give exactly 50.
inline constexpr uint16_t kProgressStep = 6456;
inline constexpr uint8_t kProgressTick = 0xDB;
inline constexpr uint8_t kProgressCells = 50;
// How long one stall (window full, waiting for TxRing to drain) may last.
inline constexpr uint16_t kStallTimeoutTicks = 180;

// What streamImage returns when every byte has been queued.
inline constexpr StatusNumber kStreamComplete = StatusNumber{0};

// Streams the `blockCount` blocks (`starts[i]`, `lengths[i]`) in order. With `withProgress`
// and RunFlags.verbose, writes a progress tick through direct console output every
// kProgressStep bytes. Returns 0 when every byte has been queued (up to 10 may still be
// leaving TxRing), 13 when a stall lasted kStallTimeoutTicks, the byte itself when the modem
// sent 24 to 29, and 32 for any other byte from the modem.
StatusNumber streamImage(const uint8_t* const* starts, const uint16_t* lengths, uint8_t blockCount,
                         bool withProgress);
