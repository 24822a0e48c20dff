// How a host executable prints an answer that is all it has to say (--help, --version,
// --list-ports).
#pragma once

#include <string>

#include "machines/host/diagnostics.h"

namespace host {

// The exit code of an answer that could not be written (standard output full or closed).
inline constexpr int kExitOutputError = 74;

// Writes `text` to standard output and flushes it. Returns 0, or kExitOutputError after
// saying through `diagnostics` why it could not be written.
int printAnswer(const std::string& text, Diagnostics& diagnostics);
// The same for an executable without a sink of its own yet, saying it after `program`.
int printAnswer(const char* program, const std::string& text);

}  // namespace host
