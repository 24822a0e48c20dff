#include "machines/host/windows/console_text.h"

#include "machines/firmware/text_attribute.h"
#include "machines/host/cp437.h"
#include "platform/text_codes.h"

namespace host {

namespace {

using text_attribute::kBackgroundShift;
using text_attribute::kBlink;
using text_attribute::kBright;
using text_attribute::kColourMask;

// A PC colour (blue 1, red 4) as a terminal's (red 1, blue 4): bits 0 and 2 change places.
int terminalColour(int pc) {
    return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

}  // namespace

void appendGlyphUtf16(uint8_t character, std::wstring& out) {
    const char32_t code = cp437Glyph(character);
    // Every glyph of code page 437 is in the Basic Multilingual Plane: one UTF-16 unit.
    out.push_back(static_cast<wchar_t>(code == 0 ? U' ' : code));
}

void appendTextUtf16(uint8_t character, std::wstring& out) {
    switch (character) {
        case control::kBell:
        case control::kBackspace:
        case control::kTab:
        case control::kLineFeed:
        case control::kCarriageReturn:
            out.push_back(static_cast<wchar_t>(character));
            return;
        default:
            appendGlyphUtf16(character, out);
    }
}

std::string vtAttribute(uint8_t attribute) {
    if (attribute == firmware::kNormalAttribute) {
        return "\x1b[0m";  // the console's own colours, as the terminal's on Linux
    }
    const int foreground = terminalColour(attribute & kColourMask);
    const int background = terminalColour((attribute >> kBackgroundShift) & kColourMask);
    std::string text = "\x1b[0";
    if ((attribute & kBlink) != 0) {
        text += ";5";
    }
    text += ";" + std::to_string(((attribute & kBright) != 0 ? 90 : 30) + foreground);
    text += ";" + std::to_string(40 + background) + "m";
    return text;
}

std::string vtCursorTo(uint8_t column, uint8_t row) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string vtClear() {
    return "\x1b[H\x1b[2J";
}

std::string vtCursorVisible(bool visible) {
    return visible ? "\x1b[?25h" : "\x1b[?25l";
}

std::string vtNormal() {
    return "\x1b[0m\x1b[?25h";
}

WORD consoleAttribute(uint8_t attribute) {
    return static_cast<WORD>(attribute);  // the blink bit is the background's intensity
}

std::optional<pc::Keystroke> keystrokeOf(const KEY_EVENT_RECORD& key) {
    if (key.bKeyDown == FALSE) {
        return std::nullopt;
    }
    // Ctrl-Break comes as a console control event (the console's handler presses it), and
    // its key record would press it twice.
    if (key.wVirtualKeyCode == VK_CANCEL) {
        return std::nullopt;
    }
    const wchar_t typed = key.uChar.UnicodeChar;
    if (typed == 0) {
        return std::nullopt;
    }
    if (typed == 0x03) {
        return pc::Keystroke::ctrlC();
    }
    if (typed == L'\r' || typed == L'\n') {
        return pc::Keystroke::enter();
    }
    // The PC's keys type ASCII; a character beyond it types nothing the program knows.
    if (typed > 0x7F) {
        return std::nullopt;
    }
    return pc::Keystroke::ofChar(static_cast<uint8_t>(typed));
}

}  // namespace host
