// Small record streams for the modem's tests: raw Intel HEX records built byte by byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace modem::test {

// One record: length, big-endian offset, type, data, and the checksum that makes it sum to 0.
inline std::vector<uint8_t> record(uint8_t type, uint16_t offset, std::vector<uint8_t> data) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size()),
                                  static_cast<uint8_t>(offset >> 8),
                                  static_cast<uint8_t>(offset & 0xFF), type};
    for (const uint8_t b : data) {
        bytes.push_back(b);
    }
    uint8_t sum = 0;
    for (const uint8_t b : bytes) {
        sum = static_cast<uint8_t>(sum + b);
    }
    bytes.push_back(static_cast<uint8_t>(-sum));
    return bytes;
}

inline std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

inline std::vector<uint8_t> sixteen(uint8_t first) {
    std::vector<uint8_t> data(16);
    for (uint8_t i = 0; i < 16; ++i) {
        data[i] = static_cast<uint8_t>((first + i) % 0xFF);  // never 0xFF, which reads as erased
    }
    return data;
}

// A small image shaped like the real ones: segment record, data, start address, end of file.
inline std::vector<uint8_t> smallImage(uint8_t seed, int dataRecords = 40) {
    std::vector<uint8_t> image = record(0x02, 0, {0x10, 0x00});
    for (int i = 0; i < dataRecords; ++i) {
        const auto r = record(0x00, static_cast<uint16_t>(i * 16),
                              sixteen(static_cast<uint8_t>(seed + i * 16)));
        image.insert(image.end(), r.begin(), r.end());
    }
    image = concat({image, record(0x03, 0, {0x10, 0x00, 0x00, 0x00}), record(0x01, 0, {})});
    return image;
}

}  // namespace modem::test
