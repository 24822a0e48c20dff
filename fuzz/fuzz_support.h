// What every fuzz target shares: a fault stops the process with a message (libFuzzer then
// keeps the input), the machine's state before a run and the check that a run put it back,
// and a reader that takes a fuzz input apart byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/pc_rig.h"

namespace fuzz {

// Prints "fuzz fault: <what>: <detail>" on standard error and aborts.
[[noreturn]] void fault(const char* what, const std::string& detail = "");

inline void require(bool holds, const char* what, const std::string& detail = "") {
    if (!holds) {
        fault(what, detail);
    }
}

// The vectors, mask register and break flag a run must leave as it found them.
struct MachineSnapshot {
    InterruptHandler vectors[256] = {};
    uint8_t imr = 0;
};

MachineSnapshot snapshot(PcRig& rig);

// Requires the vectors and the mask register as in `before` and the DOS break flag on.
void requireMachinePutBack(PcRig& rig, const MachineSnapshot& before, const std::string& detail);

// True for an exit code that only the program's own outcomes give (the operator's N, help, a bad
// switch, a damaged image) or that no run can end with (2, 14, 17, 19, 20, 23): a download
// never ends with one.
bool isNotADownloadOutcome(int exitCode);

// The bytes of a fuzz input, taken from the front; 0 once they are used up.
class InputBytes {
  public:
    InputBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return used_ >= size_; }
    size_t remaining() const { return size_ - used_; }
    uint8_t next() { return empty() ? 0 : data_[used_++]; }
    uint16_t next16() {
        const uint16_t high = next();
        return static_cast<uint16_t>(high << 8 | next());
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

// The input as printable text for a fault's detail (non-printing bytes as \xNN).
std::string printable(const std::string& bytes);

}  // namespace fuzz
