// The printf subset of the C library that standard output needs, written once for both PCs:
// conversions d, i, u, x, X, c, s and %, the flags '-' and '0', a field width, and the length
// modifiers l and h. Precision and the other flags are not used by the program and are
// written out as they stand.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace firmware {

// Formats into `out` (at most size - 1 characters and a NUL; nothing when size is 0).
// Returns the length of the whole text, which is size - 1 or more when it was cut short.
size_t formatList(char* out, size_t size, const char* format, va_list args);
// The same with the arguments given directly.
size_t formatText(char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace firmware
