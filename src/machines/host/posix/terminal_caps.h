// What a host terminal can do, from its terminfo entry: the control strings that draw the PC's
// text screen on it.
//
// A terminal that cannot address the cursor (TERM=dumb, TERM unset, or a name without a
// terminfo entry) is plain: it gets no control string at all, only text. Colours come only
// when the entry has them and NO_COLOR is not set to a non-empty value.
#pragma once

#include <cstdint>
#include <string>

namespace host {

class TerminalCapabilities {
  public:
    // A plain terminal.
    TerminalCapabilities() = default;

    // The capabilities of $TERM for the terminal on `fd`, with colours unless NO_COLOR asks
    // otherwise.
    static TerminalCapabilities forTerminal(int fd);
    // The capabilities of terminfo entry `name`; plain when there is none.
    static TerminalCapabilities ofEntry(const char* name, int fd, bool colours);

    bool addressable() const { return addressable_; }
    bool coloured() const { return coloured_; }

    // The strings for: a PC text attribute (foreground bits 0 to 3, background bits 4 to 6,
    // blink bit 7; the normal attribute 0x07 is the terminal's own colours), clearing the
    // screen with the cursor at the top left, moving the cursor to (column, row) from 1,
    // showing or hiding the cursor, and the terminal's normal state (own colours, cursor
    // shown). Each is empty where the terminal cannot do it.
    std::string attribute(uint8_t attribute) const;
    std::string clear() const { return clear_; }
    std::string cursorTo(uint8_t column, uint8_t row) const;
    std::string cursorVisible(bool visible) const { return visible ? cnorm_ : civis_; }
    std::string normal() const { return (coloured_ ? sgr0_ : "") + cnorm_; }

  private:
    bool addressable_ = false;
    bool coloured_ = false;
    int colours_ = 0;
    std::string sgr0_, setaf_, setab_, bold_, blink_, clear_, cup_, civis_, cnorm_;
};

}  // namespace host
