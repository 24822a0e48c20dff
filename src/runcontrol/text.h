// The few text utilities the run control needs, in the forms DOS programs rely on: only the
// letters a to z change case, and only 0 to 9, A to F and a to f are hexadecimal digits.
#pragma once

#include <cstdint>

// The character with a to z turned into A to Z; every other character unchanged.
inline char upperCaseLetter(char character) {
    return (character >= 'a' && character <= 'z') ? static_cast<char>(character - 'a' + 'A')
                                                  : character;
}

// What hexDigitValue gives for a character that is not a hexadecimal digit.
inline constexpr int8_t NOT_HEX_DIGIT = -1;

// The value 0 to 15 of a hexadecimal digit, or NOT_HEX_DIGIT when `character` is not one.
inline int8_t hexDigitValue(char character) {
    if (character >= '0' && character <= '9') {
        return static_cast<int8_t>(character - '0');
    }
    const char upper = upperCaseLetter(character);
    if (upper >= 'A' && upper <= 'F') {
        return static_cast<int8_t>(upper - 'A' + 10);
    }
    return NOT_HEX_DIGIT;
}
