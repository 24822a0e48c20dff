// An executable of the program with one byte of its embedded modem code changed, as a
// damaged copy would have it: the modem code is found by 64 bytes from its first block's
// middle, which must stand in the file once. Header only, without GoogleTest.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "images/images.h"

namespace hostrun {

// The bytes of `path` with one modem code byte changed; empty when the modem code is not
// found there exactly once (`why` says which).
inline std::string withModemCodeByteChanged(const std::string& path, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t middle = ModemCodeImage.lengths[0] / 2;
    const std::string needle(reinterpret_cast<const char*>(ModemCodeImage.starts[0] + middle), 64);
    const size_t at = bytes.find(needle);
    if (at == std::string::npos) {
        why = "the modem code's bytes are not in " + path;
        return "";
    }
    if (bytes.find(needle, at + 1) != std::string::npos) {
        why = "the modem code's bytes are in " + path + " twice";
        return "";
    }
    bytes[at + 10] = static_cast<char>(bytes[at + 10] ^ 0x5A);
    return bytes;
}

}  // namespace hostrun
