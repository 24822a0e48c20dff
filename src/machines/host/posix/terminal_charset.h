// How the PC's characters reach a host terminal: in the character set its locale names.
//
// Each code page 437 glyph goes out in that character set where it has it, and as an ASCII
// stand-in where it does not (the progress bar's shade as '.', its blocks as '#'). Standard
// output keeps only the console's own controls (CR, LF, BS, BEL and TAB): every other control
// byte, ESC above all, is shown as its glyph, as the PC's screen shows it, so that nothing the
// modem or a script sends can drive the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace host {

class TerminalCharset {
  public:
    // The character set named `codeset` ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"...). A name
    // that the host cannot convert to is taken as ASCII.
    explicit TerminalCharset(const std::string& codeset);

    // The codeset of the locale the variables name: the first of LC_ALL, LC_CTYPE and LANG
    // that is set and not empty, as the host's locale data describes it, or, for a locale
    // that is not installed, as its name says ("de_DE.ISO-8859-1"). "C", "POSIX" and no
    // locale at all are ASCII.
    static std::string localeCodeset();

    bool isUtf8() const { return utf8_; }

    // Appends what the terminal shows for the glyph of `character` (a screen cell).
    void appendGlyph(uint8_t character, std::string& out) const { out += glyphs_[character]; }

    // Appends a byte of standard output: the console's controls as they are, every other
    // character as its glyph.
    void appendText(uint8_t character, std::string& out) const;

  private:
    bool utf8_ = false;
    std::array<std::string, 256> glyphs_;
};

}  // namespace host
