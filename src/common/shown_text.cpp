#include "common/shown_text.h"

#include <cstdio>

namespace fwx {

namespace {

bool isControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::string shown(const std::string& text) {
    bool plain = true;
    for (const char c : text) {
        plain = plain && !isControl(static_cast<unsigned char>(c));
    }
    if (plain) {
        return text;
    }
    std::string quoted = "'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isControl(byte)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(byte));
            quoted += escape;
        } else if (c == '\'' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

}  // namespace fwx
