// The two payloads the program carries in its read-only data, embedded unchanged at build
// time from the payload files (or put in place of those afterwards by fwx-pack): the loader,
// one block, and the modem code, six blocks whose concatenation is the stream. Block
// boundaries carry no meaning; a consumer walks the blocks in table order and carries its
// running state across them. All of it lives in one object (images/payload_store.h); the
// names below stand for its parts.
#pragma once

#include <cstdint>

struct ImageBlock {
    const uint8_t* start;  // the block's first byte
    uint16_t length;       // 1 to 65,535
};

inline constexpr uint8_t kModemCodeBlocks = 6;

// The modem code's block table as two parallel lists: the starts, then the lengths.
struct ModemCodeTable {
    const uint8_t* starts[kModemCodeBlocks];
    uint16_t lengths[kModemCodeBlocks];
};

extern const ImageBlock& LoaderImage;
extern const ModemCodeTable& ModemCodeImage;
// imageCrc of the modem code exactly as embedded, computed by the build (or by fwx-pack).
extern const uint16_t& expectedModemCodeCrc;
// What the payload is, for the executables' --version; the program never reads it.
extern const char* const PayloadLabel;
// The payload's flags, read at run time (fwx-pack changes them in a built executable).
extern const uint32_t& PayloadFlags;
// The flag of a payload that is the generated test image of the source tree, which the build
// embeds by default: a stand-in for modem firmware that would leave a real modem without
// working code. fwx-pack clears it when it puts a release in place.
inline constexpr uint32_t kPayloadTestImage = 0x1;

inline bool payloadIsTestImage() {
    return (PayloadFlags & kPayloadTestImage) != 0;
}
