#include "images/crc.h"

namespace {

// The module's run state: crcReset puts a fresh one in place.
struct CrcState {
    uint16_t running = kCrcInitial;
};
CrcState crc;

// Eight steps of the bit-wise reflected division collapse into three: the low byte XOR the
// input, folded with its own upper nibble, is the value whose multiples of the polynomial
// land in the register at bit offsets 8, 3 and -4. Local to this file, so that each caller
// has it in line.
uint16_t fold(uint16_t value, uint8_t byte) {
    uint8_t x = static_cast<uint8_t>(value ^ byte);
    x = static_cast<uint8_t>(x ^ (x << 4));
    return static_cast<uint16_t>((value >> 8) ^ (x << 8) ^ (x << 3) ^ (x >> 4));
}

}  // namespace

void crcReset() {
    crc = CrcState{};
}

uint16_t crcStep(uint16_t value, uint8_t byte) {
    return fold(value, byte);
}

void crcUpdate(uint8_t byte) {
    crc.running = fold(crc.running, byte);
}

uint16_t crcValue() {
    return crc.running;
}

uint16_t imageCrc(const ModemCodeTable& table) {
    crcReset();
    for (uint8_t block = 0; block < kModemCodeBlocks; ++block) {
        const uint8_t* byte = table.starts[block];
        for (uint16_t left = table.lengths[block]; left > 0; --left) {
            crcUpdate(*byte++);
        }
    }
    return crc.running;
}
