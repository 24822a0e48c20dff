/*
 * Builds formatted text in a buffer of fixed size, in one pass over the format string. Plain
 * characters go straight to a Sink; a '%' starts a Conversion, whose flags, width and length
 * modifier are parsed before the conversion letter picks the argument's type. Numbers become
 * digits in putNumber, and numbers, characters and strings alike are padded by putField. The Sink
 * goes on counting when the buffer is full, so the caller learns the full length of a text that
 * was cut.
 */
#include "machines/firmware/format.h"

namespace firmware {

namespace {

// The text being built: characters past the end of `out` are counted, not stored.
struct Sink {
    char* out;
    size_t size;
    size_t length;

    void put(char c) {
        // Keeps the last byte for the NUL: with size 4 only indexes 0 to 2 are stored. With size 0
        // nothing is, so `out` is not touched.
        if (length + 1 < size) {
            out[length] = c;
        }
        ++length;
    }
    void repeat(char c, int count) {
        for (int i = 0; i < count; ++i) {
            put(c);
        }
    }
};

struct Conversion {
    bool leftAlign = false;
    bool zeroPad = false;
    int width = 0;
};

// Writes `digits` (count characters) with an optional minus sign inside a field of the
// conversion's width: zero padding goes after the sign, space padding before it or after the
// text.
void putField(Sink& sink, const Conversion& conversion, bool negative, const char* digits,
              int count) {
    // The sign counts towards the width: -42 in width 6 leaves a pad of 3, giving "-00042" with
    // zeros and "   -42" with spaces.
    const int length = count + (negative ? 1 : 0);
    const int pad = conversion.width > length ? conversion.width - length : 0;
    if (!conversion.leftAlign && !conversion.zeroPad) {
        sink.repeat(' ', pad);
    }
    if (negative) {
        sink.put('-');
    }
    // With both flags given, '-' wins over '0', since zeros after the digits would change the
    // number.
    if (!conversion.leftAlign && conversion.zeroPad) {
        sink.repeat('0', pad);
    }
    for (int i = 0; i < count; ++i) {
        sink.put(digits[i]);
    }
    if (conversion.leftAlign) {
        sink.repeat(' ', pad);
    }
}

void putNumber(Sink& sink, const Conversion& conversion, bool negative, unsigned long magnitude,
               unsigned base, bool upper) {
    const char* const symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Enough for a 64-bit value in base 10, which has at most 20 digits.
    char reversed[24];
    int count = 0;
    // The digits come out lowest first. The test is at the end so that 0 still gives one digit.
    do {
        reversed[count++] = symbols[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    char digits[24];
    for (int i = 0; i < count; ++i) {
        digits[i] = reversed[count - 1 - i];
    }
    putField(sink, conversion, negative, digits, count);
}

}  // namespace

size_t formatList(char* out, size_t size, const char* format, va_list args) {
    Sink sink{out, size, 0};
    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            sink.put(*p++);
            continue;
        }
        const char* const start = p++;
        Conversion conversion;
        // Flags come in any order and may repeat. A '0' is a flag only before the width: "%08x"
        // pads with zeros to 8, while in "%10d" the 1 ends the flags and the 0 belongs to the
        // width.
        for (;; ++p) {
            if (*p == '-') {
                conversion.leftAlign = true;
            } else if (*p == '0') {
                conversion.zeroPad = true;
            } else {
                break;
            }
        }
        while (*p >= '0' && *p <= '9') {
            conversion.width = conversion.width * 10 + (*p++ - '0');
        }
        bool isLong = false;
        if (*p == 'l') {
            isLong = true;
            ++p;
        } else if (*p == 'h') {
            // A short is passed through the variable arguments as an int, so 'h' changes nothing
            // in how it is fetched.
            ++p;
        }
        switch (*p) {
            case 'd':
            case 'i': {
                const long value = isLong ? va_arg(args, long) : va_arg(args, int);
                // Negated as unsigned, because the most negative long has no positive counterpart
                // and negating it as signed would overflow.
                const unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value)
                                                          : static_cast<unsigned long>(value);
                putNumber(sink, conversion, value < 0, magnitude, 10, false);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                const unsigned long value =
                    isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
                putNumber(sink, conversion, false, value, *p == 'u' ? 10u : 16u, *p == 'X');
                break;
            }
            case 'c': {
                const char c = static_cast<char>(va_arg(args, int));
                // Characters and strings are padded with spaces even when the '0' flag is given.
                conversion.zeroPad = false;
                putField(sink, conversion, false, &c, 1);
                break;
            }
            case 's': {
                const char* text = va_arg(args, const char*);
                if (text == nullptr) {
                    text = "(null)";
                }
                int count = 0;
                while (text[count] != '\0') {
                    ++count;
                }
                conversion.zeroPad = false;
                putField(sink, conversion, false, text, count);
                break;
            }
            case '%':
                sink.put('%');
                break;
            default:
                // Not a conversion of this subset: written out as it stands.
                for (const char* q = start; q != p; ++q) {
                    sink.put(*q);
                }
                // The format ended inside a conversion. Stepping on would pass the NUL, so p stays
                // on it and the outer loop ends.
                if (*p == '\0') {
                    continue;
                }
                sink.put(*p);
                break;
        }
        ++p;
    }
    if (size > 0) {
        // "hello" with size 4 leaves "hel" and a NUL at index 3, and 5 is returned.
        out[sink.length < size ? sink.length : size - 1] = '\0';
    }
    return sink.length;
}

size_t formatText(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t length = formatList(out, size, format, args);
    va_end(args);
    return length;
}

}  // namespace firmware
