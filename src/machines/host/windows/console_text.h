// What the Windows console is sent for the PC's text and screen, and what its key events
// mean to the PC, as plain functions of their input (the console itself is in
// windows_console.h).
//
// Text goes to the console as UTF-16 through WriteConsoleW, each code page 437 character as its
// glyph; standard output keeps only the console's own controls (CR, LF, BS, BEL, TAB). The
// screen's colours, cursor and clear go out as virtual terminal sequences where the console
// takes them (Windows 10 and later), else through the console API, whose attributes have the
// PC's own bit order (blue 1, green 2, red 4, bright 8, the background above).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "machines/pc/console.h"

namespace host {

// Appends the UTF-16 glyph of code page 437 character `character`.
void appendGlyphUtf16(uint8_t character, std::wstring& out);
// Appends a byte of standard output: the console's controls as they are, any other
// character as its glyph.
void appendTextUtf16(uint8_t character, std::wstring& out);

// Virtual terminal sequences. The normal attribute is the console's own colours.
std::string vtAttribute(uint8_t attribute);
std::string vtCursorTo(uint8_t column, uint8_t row);  // from 1
std::string vtClear();
std::string vtCursorVisible(bool visible);
// The console's own colours and a visible cursor.
std::string vtNormal();

// The console API attribute of a PC attribute: the same colours; a blinking one is shown with
// a bright background, as a PC with blink turned off shows it.
WORD consoleAttribute(uint8_t attribute);

// The key a console key event stands for, if any: a key going down that types a character
// (Enter, Ctrl-C as 0x03 included). Keys that type nothing (Shift, the arrows, the function
// keys) stand for none, nor does Ctrl-Break, which arrives as a control event.
std::optional<pc::Keystroke> keystrokeOf(const KEY_EVENT_RECORD& key);

}  // namespace host
