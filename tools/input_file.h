// A file the payload tools read: the user's data, so a regular file of a bounded size and
// nothing else. A folder, a device (/dev/zero would never end), a FIFO or a file larger than
// anything the tool can use is refused before a byte of it is read.
#pragma once

#include <cstddef>
#include <string>

#include "common/result.h"

// The whole of `path`, which must be a regular file of at most `maxBytes` bytes. The failure is
// one line "<file>: <why>": not a regular file (and what it is), larger than the bound (with
// `tooLarge` saying why that is too large), or the system's reason.
fwx::Result<std::string> readInputFile(const std::string& path, size_t maxBytes,
                                       const std::string& tooLarge);

// `value` with a comma between each group of three digits ("1,179,630").
std::string withSeparators(size_t value);
