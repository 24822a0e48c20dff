// The embedded images copied out into one run of bytes each, for tests that walk them whole.
#pragma once

#include <vector>

#include "images/images.h"

inline std::vector<uint8_t> loaderBytes() {
    return {LoaderImage.start, LoaderImage.start + LoaderImage.length};
}

inline std::vector<uint8_t> modemCodeBytes() {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < kModemCodeBlocks; ++i) {
        bytes.insert(bytes.end(), ModemCodeImage.starts[i],
                     ModemCodeImage.starts[i] + ModemCodeImage.lengths[i]);
    }
    return bytes;
}
