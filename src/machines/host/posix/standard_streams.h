// What a host executable does with its standard streams and the write signals before
// anything else; how it prints an answer is the portable layer's (answer.h).
#pragma once

#include "machines/host/answer.h"

namespace host {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that nothing the run
// opens later (the modem's device, a trace) can become a standard stream. Call first.
void reserveStandardStreams();

// A write to a pipe nobody reads or past the file size limit fails with EPIPE or EFBIG rather
// than ending the process, so that the writer can say so and the run can go on.
void ignoreWriteSignals();

}  // namespace host
