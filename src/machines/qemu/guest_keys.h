// Keys typed on fwx-qemu's standard input, as QEMU key codes for the guest's keyboard.
//
// Each byte of the input becomes one chord (the keys pressed together, modifiers first):
// letters, digits and the punctuation of a US keyboard, with Shift where the character needs
// it; Enter for CR and LF; Ctrl with a letter for the control characters, so Ctrl-C arrives as
// Ctrl and C; Ctrl-\ (0x1C), which a terminal has no other way to type, as Ctrl-Break; and the
// cursor keys for a terminal's ESC [ A to D. Bytes with no key are dropped.
#pragma once

#include <string>
#include <vector>

namespace fwxqemu {

using KeyChord = std::vector<std::string>;

// The chords for `input`, in order.
std::vector<KeyChord> chordsForInput(const std::string& input);

// The QMP command that presses and releases `chord` on the guest's keyboard.
std::string sendKeyCommand(const KeyChord& chord);

}  // namespace fwxqemu
