/*
 * Asks the operator to accept the link settings and draws the credits; both wait for a key with no
 * time limit. The question goes to standard output and reads LinkSettings as it stands, so the
 * argument scan must be finished before it; the answer becomes the run status that decides whether
 * a download starts. The credits are a table of positioned, coloured strings written directly to
 * the screen in table order.
 */
#include "runcontrol/screens.h"

#include "platform/platform.h"
#include "platform/text_codes.h"
#include "runcontrol/text.h"
#include "runrecords/records.h"

namespace {

struct CreditsText {
    uint8_t column;
    uint8_t row;
    uint8_t attribute;
    const char* text;
};

// Each credit line is its role filled with blanks to 55 characters, then ": " and a name, so
// that the three colons stand one above the other in column 63.
using text_attribute::kBlack;
using text_attribute::kBright;

constexpr CreditsText kCreditsTexts[] = {
    {20, 1, text_attribute::of(kBright | text_attribute::kCyan, text_attribute::kMagenta),
     "Tavrik Modem Software Downloader"},
    {33, 2, text_attribute::of(kBright | text_attribute::kGrey, text_attribute::kRed),
     " Version 1.00 "},
    {8, 4, text_attribute::of(kBright | text_attribute::kGrey, kBlack), kCopyrightNotice},
    {8, 7, text_attribute::of(kBright | text_attribute::kBrown, kBlack),
     "Serial link and download protocol                      : The line crew"},
    {8, 9, text_attribute::of(text_attribute::kGreen, kBlack),
     "Payload images and validation                          : The image crew"},
    {8, 11, text_attribute::of(kBright | text_attribute::kRed, kBlack),
     "Run control and operator screens                       : The console crew"},
    {2, 25, text_attribute::of(kBright | text_attribute::kGrey, kBlack), "Hit any key..."},
};

}  // namespace

StatusNumber confirmSettings() {
    stdoutFormat("\n\nCurrent Settings :\n\n");
    // A custom port has no number of its own: its stored 5 would read as a fifth COM port, so a
    // word is printed instead.
    if (LinkSettings.comPort == kCustomComPort) {
        stdoutFormat("  COM Port   : CUSTOM\n");
    } else {
        stdoutFormat("  COM Port   :%2d\n", LinkSettings.comPort);
    }
    stdoutFormat("  IRQ Number :%2d\n", LinkSettings.irq);
    stdoutFormat("  Base Addr  : 0x%3X\n", LinkSettings.basePort);
    // 115200 does not fit in 16 bits: the rate is printed as a 32-bit number.
    stdoutFormat("  Bit Rate   : %ld bps\n\n",
                 static_cast<long>(LinkSettings.bitRateHundreds) * 100L);
    stdoutFormat("DOWNLOAD USING THESE SETTINGS? (Y/N) : ");
    // Only an accepted key is echoed here, in upper case: x followed by n writes just N and
    // returns ST_USER_ABORT, after whose message reportStatus adds the usage text.
    for (;;) {
        const char key = upperCaseLetter(static_cast<char>(consoleReadKey()));
        if (key == 'Y' || key == 'N') {
            dosDirectConsoleOutput(static_cast<uint8_t>(key));
            stdoutLine("");
            return key == 'Y' ? ST_CONFIRMED : ST_USER_ABORT;
        }
    }
}

StatusNumber showCredits() {
    screenSetBackground(kBlack);
    screenClear();
    for (const CreditsText& item : kCreditsTexts) {
        screenSetCursor(item.column, item.row);
        screenSetAttribute(item.attribute);
        screenWriteString(item.text);
    }
    while (!consoleKeyAvailable()) {
    }
    // Takes the key that ended the wait out of the buffer, so that it is not left over for DOS.
    consoleReadKey();
    screenRestoreMode();
    screenClear();
    return ST_OK;
}
