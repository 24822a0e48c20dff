// How a host executable prints an answer that is all it has to say (--help, --version,
// --list-ports).
#pragma once

#include <string>

namespace host {

// The exit code of an answer that could not be written (standard output full or closed).
inline constexpr int kExitOutputError = 74;

// Writes `text` to standard output and flushes it. Returns 0, or kExitOutputError after
// saying on standard error, with `program` first, why it could not be written.
int printAnswer(const char* program, const std::string& text);

}  // namespace host
