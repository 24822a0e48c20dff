/*
 * Turns typed bytes into chords of QEMU key names, and a chord into the JSON text of a QMP
 * command. chordsForInput walks the input, tries cursorKey where an escape sequence may start and
 * falls back to chordFor for single bytes. No state is kept between calls, so a cursor sequence is
 * recognised when its three bytes are in the same input.
 */
#include "machines/qemu/guest_keys.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace fwxqemu {
namespace {

constexpr char kEscape = 0x1B;
constexpr char kDelete = 0x7F;
// Ctrl-\: on the guest, Ctrl-Break.
constexpr char kCtrlBackslash = 0x1C;

// One key: what it types alone, what it types with Shift, and its QEMU name.
struct Punctuation {
    char plain;
    char shifted;
    const char* key;
};

constexpr Punctuation kPunctuation[] = {
    {'1', '!', "1"},
    {'2', '@', "2"},
    {'3', '#', "3"},
    {'4', '$', "4"},
    {'5', '%', "5"},
    {'6', '^', "6"},
    {'7', '&', "7"},
    {'8', '*', "8"},
    {'9', '(', "9"},
    {'0', ')', "0"},
    {'-', '_', "minus"},
    {'=', '+', "equal"},
    {'[', '{', "bracket_left"},
    {']', '}', "bracket_right"},
    {'\\', '|', "backslash"},
    {';', ':', "semicolon"},
    {'\'', '"', "apostrophe"},
    {'`', '~', "grave_accent"},
    {',', '<', "comma"},
    {'.', '>', "dot"},
    {'/', '?', "slash"},
};

// The chord for one byte, empty when no key types it.
KeyChord chordFor(char c) {
    if (c >= 'a' && c <= 'z') {
        return {std::string(1, c)};
    }
    if (c >= 'A' && c <= 'Z') {
        return {"shift", std::string(1, static_cast<char>(c - 'A' + 'a'))};
    }
    // Has to come before the Ctrl range below: backspace, tab, LF and CR lie within 0x01 to 0x1A
    // and would otherwise become Ctrl-H, I, J and M.
    switch (c) {
        case ' ':
            return {"spc"};
        case '\r':
        case '\n':
            return {"ret"};
        case '\t':
            return {"tab"};
        case '\b':
        case kDelete:
            return {"backspace"};
        case kEscape:
            return {"esc"};
        case kCtrlBackslash:
            return {"ctrl", "pause"};
        default:
            break;
    }
    if (c >= 0x01 && c <= 0x1A) {
        // 0x03 gives 3 - 1 + 'a', which is 'c'.
        return {"ctrl", std::string(1, static_cast<char>(c - 1 + 'a'))};
    }
    for (const Punctuation& p : kPunctuation) {
        if (c == p.plain) {
            return {p.key};
        }
        if (c == p.shifted) {
            return {"shift", p.key};
        }
    }
    // NUL, 0x1D to 0x1F and bytes from 0x80 up end here.
    return {};
}

// The cursor key of a terminal's ESC [ <final>, or null.
const char* cursorKey(char final) {
    switch (final) {
        case 'A':
            return "up";
        case 'B':
            return "down";
        case 'C':
            return "right";
        case 'D':
            return "left";
        default:
            return nullptr;
    }
}

}  // namespace

std::vector<KeyChord> chordsForInput(const std::string& input) {
    std::vector<KeyChord> chords;
    for (size_t i = 0; i < input.size(); ++i) {
        // An ESC with fewer than two bytes after it, or with another final byte, is typed as the
        // Esc key and the bytes after it on their own.
        if (input[i] == kEscape && i + 2 < input.size() && input[i + 1] == '[') {
            if (const char* key = cursorKey(input[i + 2])) {
                chords.push_back({key});
                // The loop's own increment passes the third byte.
                i += 2;
                continue;
            }
        }
        KeyChord chord = chordFor(input[i]);
        if (!chord.empty()) {
            chords.push_back(std::move(chord));
        }
    }
    return chords;
}

std::string sendKeyCommand(const KeyChord& chord) {
    nlohmann::ordered_json keys = nlohmann::ordered_json::array();
    for (const std::string& key : chord) {
        // Chord order is kept, so a modifier precedes the key it modifies.
        keys.push_back({{"type", "qcode"}, {"data", key}});
    }
    nlohmann::ordered_json command;
    command["execute"] = "send-key";
    command["arguments"] = {{"keys", keys}};
    return command.dump();
}

}  // namespace fwxqemu
