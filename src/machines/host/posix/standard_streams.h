// What a host executable does with its standard streams and the write signals before
// anything else, and how it prints an answer that is all it has to say (--help, --version).
#pragma once

#include <string>

namespace host {

// The exit code of an answer that could not be written (standard output full or closed).
inline constexpr int kExitOutputError = 74;

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that nothing the run
// opens later (the modem's device, a trace) can become a standard stream. Call first.
void reserveStandardStreams();

// A write to a pipe nobody reads or past the file size limit fails with EPIPE or EFBIG rather
// than ending the process, so that the writer can say so and the run can go on.
void ignoreWriteSignals();

// Writes `text` to standard output and flushes it. Returns 0, or kExitOutputError after
// saying on standard error, with `program` first, why it could not be written.
int printAnswer(const char* program, const std::string& text);

}  // namespace host
