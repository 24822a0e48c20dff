#include "common/shown_text.h"

#include <cstdint>
#include <cstdio>

namespace fwx {

namespace {

// The characters that show nothing of their own or change how the text around them shows.
constexpr struct {
    uint32_t first;
    uint32_t last;
} kInvisible[] = {
    {0x0080, 0x009F},    // C1 controls
    {0x00AD, 0x00AD},    // soft hyphen
    {0x034F, 0x034F},    // combining grapheme joiner
    {0x061C, 0x061C},    // Arabic letter mark
    {0x115F, 0x1160},    // Hangul fillers
    {0x17B4, 0x17B5},    // Khmer inherent vowels
    {0x180B, 0x180F},    // Mongolian variation selectors and vowel separator
    {0x200B, 0x200F},    // zero-width space, joiners, direction marks
    {0x2028, 0x202E},    // line and paragraph separators, direction embeddings and overrides
    {0x2060, 0x206F},    // word joiner, invisible operators, direction isolates
    {0x3164, 0x3164},    // Hangul filler
    {0xFE00, 0xFE0F},    // variation selectors
    {0xFEFF, 0xFEFF},    // byte-order mark, zero-width no-break space
    {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
    {0xFFF0, 0xFFFB},    // interlinear annotation
    {0x1D173, 0x1D17A},  // musical formatting
    {0xE0000, 0xE0FFF},  // tags and variation selectors
};

bool invisibleCharacter(uint32_t code) {
    for (const auto& range : kInvisible) {
        if (code >= range.first && code <= range.last) {
            return true;
        }
    }
    return false;
}

// What stands at `at` of `text`: `length` bytes, and the escape that shows them when they
// are invisible (empty when they show as they are).
struct Piece {
    size_t length = 1;
    std::string escape;
};

std::string byteEscape(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", static_cast<unsigned>(byte));
    return text;
}

// The UTF-8 sequence at `at`, when it is one: its code point and length; false for a byte
// that does not start a well-formed sequence (a stray continuation, an overlong form, a
// surrogate, past U+10FFFF, cut short).
bool decodeUtf8(const std::string& text, size_t at, uint32_t& code, size_t& length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    unsigned char low = 0x80;  // the range of the second byte, narrower after some leads
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return false;
    }
    if (at + length > text.size()) {
        return false;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return false;
        }
        code = code << 6 | (next & 0x3Fu);
    }
    return true;
}

Piece pieceAt(const std::string& text, size_t at) {
    Piece piece;
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        if (byte < 0x20 || byte == 0x7F) {
            piece.escape = byteEscape(byte);
        }
        return piece;
    }
    uint32_t code = 0;
    size_t length = 0;
    if (!decodeUtf8(text, at, code, length)) {
        piece.escape = byteEscape(byte);
        return piece;
    }
    piece.length = length;
    if (invisibleCharacter(code)) {
        char escape[16];
        std::snprintf(escape, sizeof escape, code > 0xFFFF ? "\\U%08X" : "\\u%04X",
                      static_cast<unsigned>(code));
        piece.escape = escape;
    }
    return piece;
}

// `text` with its invisible pieces escaped, and its quotes and backslashes too when `quoting`.
std::string escaped(const std::string& text, bool quoting) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const Piece piece = pieceAt(text, at);
        if (!piece.escape.empty()) {
            out += piece.escape;
        } else if (quoting && (text[at] == '\'' || text[at] == '\\')) {
            out += '\\';
            out += text[at];
        } else {
            out.append(text, at, piece.length);
        }
        at += piece.length;
    }
    return out;
}

}  // namespace

bool allVisible(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const Piece piece = pieceAt(text, at);
        if (!piece.escape.empty()) {
            return false;
        }
        at += piece.length;
    }
    return true;
}

std::string shown(const std::string& text) {
    return allVisible(text) ? text : "'" + escaped(text, true) + "'";
}

std::string visible(const std::string& text) {
    return allVisible(text) ? text : escaped(text, false);
}

}  // namespace fwx
