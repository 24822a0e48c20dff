// The modem code's validation CRC: CRC-16 with the reflected polynomial 0x8408, initial value
// 0xFFFF, bytes taken least significant bit first, no final XOR (check value 0x6F91 over
// "123456789"). The update is table-less: a fixed handful of shifts and XORs per byte.
#pragma once

#include <cstdint>

#include "images/images.h"

inline constexpr uint16_t kCrcInitial = 0xFFFF;

// Puts the running value back to its load-time value, 0xFFFF.
void crcReset();

// Folds one byte into the running value; nothing is returned.
void crcUpdate(uint8_t byte);

// `value` with one more byte folded in, touching no running value: for a CRC of bytes seen
// outside the program (what crossed the line).
uint16_t crcStep(uint16_t value, uint8_t byte);

// The running value as it stands.
uint16_t crcValue();

// The CRC of the concatenation of the table's six blocks, in table order: the running value
// restarts at 0xFFFF and spans every block boundary. The result is the final running value.
uint16_t imageCrc(const ModemCodeTable& table);

// The CRC of the embedded modem code, read byte by byte at run time.
inline uint16_t imageCrc() {
    return imageCrc(ModemCodeImage);
}
