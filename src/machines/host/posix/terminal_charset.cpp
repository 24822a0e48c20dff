/*
 * Turns code page 437 bytes into byte strings for a terminal's character set. The constructor does
 * the conversion work once, filling a table with one string for each of the 256 characters, so
 * that appending later is a lookup and needs no converter. The codeset name it takes can come from
 * localeCodeset(), which works it out from the environment without changing the process's own
 * locale.
 */
#include "machines/host/posix/terminal_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "machines/host/cp437.h"
#include "platform/text_codes.h"

namespace host {
namespace {

using control::kBackspace;
using control::kBell;
using control::kCarriageReturn;
using control::kLineFeed;
using control::kTab;

// The name upper-cased with its punctuation dropped: "utf8", "UTF-8" and "Utf_8" match.
std::string squeezed(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') {
            out.push_back(static_cast<char>(c - 'a' + 'A'));
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out.push_back(c);
        }
    }
    return out;
}

// The bytes of code point `code` in the character set of `converter`; empty when it has none.
std::string converted(iconv_t converter, char32_t code) {
    // Laid out low byte first to match the "UTF-32LE" the converter was opened with, whatever the
    // host's byte order.
    const unsigned char in[4] = {static_cast<unsigned char>(code & 0xFF),
                                 static_cast<unsigned char>((code >> 8) & 0xFF),
                                 static_cast<unsigned char>((code >> 16) & 0xFF),
                                 static_cast<unsigned char>((code >> 24) & 0xFF)};
    char out[16];
    char* inPointer = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
    size_t inLeft = sizeof in;
    char* outPointer = out;
    size_t outLeft = sizeof out;
    // One converter serves the whole table, so its shift state is reset first; otherwise a
    // stateful character set could carry over from the glyph before.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) {
        return {};
    }
    return std::string(out, sizeof out - outLeft);
}

}  // namespace

TerminalCharset::TerminalCharset(const std::string& codeset) : utf8_(squeezed(codeset) == "UTF8") {
    // The value iconv_open returns on failure, so "not needed" and "cannot convert" are tested
    // alike below.
    iconv_t converter = reinterpret_cast<iconv_t>(-1);
    if (!utf8_) {
        converter = iconv_open(codeset.c_str(), "UTF-32LE");
    }
    for (unsigned c = 0; c < 256; ++c) {
        const uint8_t character = static_cast<uint8_t>(c);
        const char32_t glyph = cp437Glyph(character);
        std::string& out = glyphs_[c];
        if (utf8_) {
            appendUtf8(glyph, out);
            continue;
        }
        if (glyph >= 0x20 && glyph < 0x7F) {
            out.push_back(static_cast<char>(glyph));
            continue;
        }
        if (converter != reinterpret_cast<iconv_t>(-1)) {
            out = converted(converter, glyph);
        }
        // Empty either because there is no converter or because the set lacks this glyph.
        if (out.empty()) {
            out.push_back(cp437AsciiStandIn(character));
        }
    }
    if (converter != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(converter);
    }
}

std::string TerminalCharset::localeCodeset() {
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    if (name.empty() || name == "C" || name == "POSIX") {
        return "ANSI_X3.4-1968";
    }
    if (locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), nullptr)) {
        // Copied before freelocale, which may invalidate the string nl_langinfo_l returned.
        std::string codeset = nl_langinfo_l(CODESET, locale);
        freelocale(locale);
        return codeset;
    }
    // language[_territory][.codeset][@modifier]
    const size_t dot = name.find('.');
    if (dot == std::string::npos) {
        return "ANSI_X3.4-1968";
    }
    // In "de_DE.ISO-8859-1@euro" the dot is at 5 and the '@' at 16, giving 10 characters,
    // "ISO-8859-1". With no '@', npos leaves a huge count, which substr cuts at the end of the
    // name.
    return name.substr(dot + 1, name.find('@', dot) - dot - 1);
}

void TerminalCharset::appendText(uint8_t character, std::string& out) const {
    switch (character) {
        // These bypass the table, whose entries for them hold glyphs rather than the control
        // bytes.
        case kBell:
        case kBackspace:
        case kTab:
        case kLineFeed:
        case kCarriageReturn:
            out.push_back(static_cast<char>(character));
            return;
        default:
            appendGlyph(character, out);
    }
}

}  // namespace host
