// The trace that FWX_TRACE asks for: every character on the host's lines, in both directions,
// with its time, direction, bit rate, hex value and printable character.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "machines/pc/time.h"

namespace host {

// The character trace: one line per character, opened when the first character is written
// so that a run that never downloads leaves no file behind. Opening never waits, and the first
// error opening or writing it is said once on standard error; the trace then stops.
class LineTrace {
  public:
    explicit LineTrace(std::string path) : path_(std::move(path)) {}
    ~LineTrace();
    LineTrace(const LineTrace&) = delete;
    LineTrace& operator=(const LineTrace&) = delete;

    // Writes one character's line: time in seconds, direction, bit rate, the byte in hex and
    // as a character when it prints.
    void character(pc::Picos at, const char* direction, int32_t rate, uint8_t data,
                   bool framingError);

  private:
    // Says once why the trace stops, from errno, and closes it.
    void fail();

    std::string path_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

}  // namespace host
