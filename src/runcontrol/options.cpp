#include "runcontrol/options.h"

#include "runcontrol/screens.h"
#include "runcontrol/text.h"
#include "runrecords/records.h"
#include "runrecords/status.h"
#include "runrecords/usage.h"

namespace {

struct BitRateRow {
    char prefix[3];
    int16_t bitRateHundreds;
    uint8_t divisor;
};

// Searched top to bottom; a value is matched on its first two characters only.
constexpr BitRateRow kBitRateTable[] = {
    {"96", 96, 12}, {"19", 192, 6}, {"38", 384, 3}, {"57", 576, 2}, {"11", 1152, 1},
};

struct ComPortRow {
    uint8_t irq;
    uint16_t basePort;
};

// Indexed by the COM port number less one.
constexpr ComPortRow kComPortTable[] = {{4, 0x3F8}, {3, 0x2F8}, {4, 0x3E8}, {3, 0x2E8}};

// Whether the NUL-terminated `left` and `right` hold the same characters.
bool sameText(const char* left, const char* right) {
    while (*left != '\0' && *left == *right) {
        ++left;
        ++right;
    }
    return *left == *right;
}

// The credits switch matches when the three characters from the option letter on read "TVK"
// in either case; the end of the argument stops the comparison.
bool isCreditsSwitch(const char* text) {
    const char* expected = "TVK";
    for (uint8_t i = 0; i < 3; ++i) {
        if (text[i] == '\0' || upperCaseLetter(text[i]) != expected[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

StatusNumber parseBaseAddress(const char* text) {
    if (text[1] != '=') {
        return ST_SYNTAX_A;
    }
    const char* value = text + 2;
    StatusNumber result = ST_PROCEED;
    for (const char* c = value; *c != '\0'; ++c) {
        if (hexDigitValue(*c) == NOT_HEX_DIGIT) {
            result = ST_NOT_HEX;
            break;
        }
    }
    // A value longer than four digits keeps its low 16 bits, as reading it into a 16-bit
    // word does on the PC.
    if (hexDigitValue(value[0]) != NOT_HEX_DIGIT) {
        uint16_t base = 0;
        for (const char* c = value; hexDigitValue(*c) != NOT_HEX_DIGIT; ++c) {
            base = static_cast<uint16_t>((base << 4) | static_cast<uint16_t>(hexDigitValue(*c)));
        }
        LinkSettings.basePort = base;
    }
    LinkSettings.comPort = kCustomComPort;
    return result;
}

StatusNumber parseBitRate(const char* text) {
    if (text[1] != '=') {
        return ST_SYNTAX_B;
    }
    char prefix[3] = {};
    for (uint8_t i = 0; i < 2 && text[2 + i] != '\0'; ++i) {
        prefix[i] = text[2 + i];
    }
    for (const BitRateRow& row : kBitRateTable) {
        if (sameText(prefix, row.prefix)) {
            LinkSettings.bitRateHundreds = row.bitRateHundreds;
            LinkSettings.divisor = row.divisor;
            return ST_PROCEED;
        }
    }
    return ST_BAD_BIT_RATE;
}

StatusNumber parseComPort(const char* text) {
    if (text[1] != '=') {
        return ST_SYNTAX_C;
    }
    const char port = text[2];
    if (port < '1' || port > '4') {
        return ST_BAD_COM_PORT;
    }
    const uint8_t number = static_cast<uint8_t>(port - '0');
    LinkSettings.comPort = number;
    LinkSettings.irq = kComPortTable[number - 1].irq;
    LinkSettings.basePort = kComPortTable[number - 1].basePort;
    return ST_PROCEED;
}

StatusNumber parseIrq(const char* text) {
    LinkSettings.comPort = kCustomComPort;
    if (text[1] != '=') {
        return ST_SYNTAX_I;
    }
    switch (text[2]) {
        case '2':
        case '3':
        case '4':
        case '5':
        case '7':
            LinkSettings.irq = static_cast<uint8_t>(text[2] - '0');
            return ST_PROCEED;
        default:
            return ST_BAD_IRQ;
    }
}

namespace {

// Reads one argument; the usage text and the credits screen are shown only when `show` is set.
StatusNumber readOption(const char* argument, bool show) {
    if (argument[0] != '/') {
        return ST_BAD_PARAMETER;
    }
    const char* text = argument + 1;
    switch (upperCaseLetter(text[0])) {
        case '?':
            return show ? printUsage() : ST_OK;
        case 'A':
            return parseBaseAddress(text);
        case 'B':
            return parseBitRate(text);
        case 'C':
            return parseComPort(text);
        case 'I':
            return parseIrq(text);
        case 'P':
            RunFlags.noPrompt = 1;
            return ST_PROCEED;
        case 'Q':
            RunFlags.verbose = 0;
            return ST_PROCEED;
        case 'T':
            if (show && isCreditsSwitch(text)) {
                showCredits();
            }
            return ST_OK;
        default:
            return ST_BAD_PARAMETER;
    }
}

}  // namespace

StatusNumber parseOption(const char* argument) {
    return readOption(argument, true);
}

StatusNumber checkOption(const char* argument) {
    return readOption(argument, false);
}
