// Names and messages from outside (a device path, a link name, a line of a station file, a
// payload's label) as standard error and listings show them: what a reader cannot see, or
// what a terminal would take as a command, is written as an escape.
//
// Invisible are the control bytes (below a space, DEL), bytes that are not UTF-8 (a lone
// 0x9B is a command to some terminals), and the UTF-8 characters that show nothing or turn
// the text around them: the C1 controls, the soft hyphen, the zero-width and direction marks,
// the byte-order mark and the like. A byte is escaped as "\x1b", a character as "\uFEFF".
#pragma once

#include <string>

namespace fwx {

// `text` as it stands when nothing in it is invisible; otherwise in single quotes with each
// invisible byte or character, and each quote and backslash, written as an escape
// ("'/dev/tty\x1b[2J'"), so that a name can never move the cursor or clear the screen it is
// shown on, nor hide a character.
std::string shown(const std::string& text);

// `text` with each invisible byte or character written as an escape, and nothing else
// changed: for a whole message, whose names may already be shown().
std::string visible(const std::string& text);

// True when `text` holds nothing invisible, so that shown() gives it back as it stands.
bool allVisible(const std::string& text);

}  // namespace fwx
