// The trace that FWX_TRACE asks for: every character on the host's lines, in both directions,
// with its time, direction, bit rate, hex value and printable character.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "machines/host/diagnostics.h"
#include "machines/host/host_system.h"
#include "machines/pc/time.h"

namespace host {

// The character trace: one line per character, opened when the first character is written
// so that a run that never downloads leaves no file behind. Opening never waits, and the first
// error opening or writing it is said once; the trace then stops.
class LineTrace {
  public:
    // `system` opens the file; both it and `diagnostics` must outlive the trace.
    LineTrace(std::string path, HostSystem& system, Diagnostics& diagnostics)
        : path_(std::move(path)), system_(system), diagnostics_(diagnostics) {}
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
    HostSystem& system_;
    Diagnostics& diagnostics_;
    OwnedFile file_;
    bool failed_ = false;
};

}  // namespace host
