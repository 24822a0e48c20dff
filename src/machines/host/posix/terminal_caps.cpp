/*
 * Reads the few terminfo strings needed to clear, position and colour a screen, and builds output
 * text from them. Loading copies the strings and puts curses' current terminal back, so the object
 * can be used without the entry. A terminal that cannot both clear and address the cursor ends up
 * with no capabilities, and the text builders then return empty strings.
 */
#include "machines/host/posix/terminal_caps.h"

#include <term.h>

#include <cstdlib>

#include "machines/firmware/text_attribute.h"
#include "platform/text_codes.h"

namespace host {
namespace {

// PC colour numbers (blue is 1, red is 4) in the terminal's order (red is 1, blue is 4).
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
using firmware::kNormalAttribute;
using text_attribute::kBackgroundShift;
using text_attribute::kBlink;
using text_attribute::kBright;
using text_attribute::kColourMask;

std::string capability(const char* name) {
    // tigetstr answers a name that is no string capability with (char*)-1 and an absent or
    // cancelled one with a null pointer.
    const char* value = tigetstr(name);
    if (value == nullptr ||
        value == reinterpret_cast<const char*>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        return {};
    }
    return value;
}

// An absent capability stays an empty string, so callers can append the result without checking.
std::string withParameters(const std::string& format, int first, int second = 0) {
    if (format.empty()) {
        return {};
    }
    const char* text = tiparm(format.c_str(), first, second);
    return text != nullptr ? text : "";
}

}  // namespace

TerminalCapabilities TerminalCapabilities::forTerminal(int fd) {
    const char* noColour = std::getenv("NO_COLOR");
    const char* name = std::getenv("TERM");
    // An empty NO_COLOR counts as unset and leaves colours on.
    return ofEntry(name, fd, noColour == nullptr || *noColour == '\0');
}

TerminalCapabilities TerminalCapabilities::ofEntry(const char* name, int fd, bool colours) {
    TerminalCapabilities caps;
    if (name == nullptr || *name == '\0') {
        return caps;
    }
    int error = 0;
    TERMINAL* previous = cur_term;
    // setupterm replaces cur_term, hence the saved pointer. Given an error pointer, it returns a
    // failure instead of ending the process.
    if (setupterm(name, fd, &error) != 0) {
        set_curterm(previous);
        return caps;
    }
    TERMINAL* loaded = cur_term;
    caps.clear_ = capability("clear");
    caps.cup_ = capability("cup");
    caps.addressable_ = !caps.clear_.empty() && !caps.cup_.empty();
    if (caps.addressable_) {
        caps.sgr0_ = capability("sgr0");
        caps.setaf_ = capability("setaf");
        caps.setab_ = capability("setab");
        caps.bold_ = capability("bold");
        caps.blink_ = capability("blink");
        caps.civis_ = capability("civis");
        caps.cnorm_ = capability("cnorm");
        caps.colours_ = tigetnum("colors");
        // sgr0 is required as well, because attribute() begins each sequence with it. An absent
        // "colors" gives a negative number and fails the test for eight.
        caps.coloured_ = colours && caps.colours_ >= 8 && !caps.setaf_.empty() &&
                         !caps.setab_.empty() && !caps.sgr0_.empty();
    } else {
        caps.clear_.clear();
        caps.cup_.clear();
    }
    // The strings are copied: the entry itself is not kept.
    set_curterm(previous);
    del_curterm(loaded);
    return caps;
}

std::string TerminalCapabilities::attribute(uint8_t attribute) const {
    if (!coloured_) {
        return {};
    }
    if (attribute == kNormalAttribute) {
        return sgr0_;
    }
    const int foreground = kTerminalColour[attribute & kColourMask];
    const int background = kTerminalColour[(attribute >> kBackgroundShift) & kColourMask];
    // Starts from a reset, so that blink or bold from the preceding attribute does not carry over.
    std::string text = sgr0_;
    if ((attribute & kBlink) != 0) {
        text += blink_;
    }
    if ((attribute & kBright) != 0) {
        // Sixteen colours give the bright ones their own numbers; with eight, bold brightens.
        if (colours_ >= 16) {
            // PC colour 6 maps to terminal colour 3, and its bright form is 3 + 8 = 11.
            text += withParameters(setaf_, foreground + 8);
        } else {
            text += bold_ + withParameters(setaf_, foreground);
        }
    } else {
        text += withParameters(setaf_, foreground);
    }
    text += withParameters(setab_, background);
    return text;
}

std::string TerminalCapabilities::cursorTo(uint8_t column, uint8_t row) const {
    // cup takes the row first and counts from zero, while the arguments count from one: column 80,
    // row 25 is sent as 24, 79.
    return withParameters(cup_, row - 1, column - 1);
}

}  // namespace host
