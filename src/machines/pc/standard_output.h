// Standard output of the program. While it is the console every write goes out at once (so
// its order with direct console output holds) and is drawn on the screen as teletype output;
// when redirected it is kept in a 512-byte buffer that goes out whole when full and, with the
// rest, when the program ends. Bytes go out exactly as written: a "\n" stays one LF.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

class ConsoleBackend;
class Screen;

class StandardOutput {
  public:
    static constexpr size_t kBlock = 512;

    StandardOutput(ConsoleBackend& backend, Screen& screen);
    void write(const uint8_t* bytes, size_t count);
    // Sends what is buffered.
    void flush();
    size_t buffered() const { return used_; }

  private:
    ConsoleBackend& backend_;
    Screen& screen_;
    uint8_t buffer_[kBlock] = {};
    size_t used_ = 0;
};

}  // namespace pc
