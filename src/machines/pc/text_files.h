// Text files opened for reading in text mode, as DOS and its C library give them: carriage
// returns are dropped and a Ctrl-Z ends the file. A few handles at most.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "machines/firmware/text_lines.h"

namespace pc {

class TextFiles {
  public:
    static constexpr int16_t kHandles = 4;

    // `folder`: where names are looked up; empty means the process's current directory.
    explicit TextFiles(std::string folder);
    ~TextFiles();
    TextFiles(const TextFiles&) = delete;
    TextFiles& operator=(const TextFiles&) = delete;

    // A handle of 0 or more, or -1 when the file cannot be opened, is not a regular file or no
    // handle is free. Opening never blocks.
    int16_t open(const char* name);
    // fgets: up to size - 1 characters, through a newline, then a NUL. False, with the buffer
    // unchanged, at the end of the file, on an error, on a bad handle or when size < 2.
    bool readLine(int16_t handle, char* buffer, uint16_t size);
    // Closes a handle; a bad or closed handle is ignored.
    void close(int16_t handle);
    // Closes every handle, as DOS does when the program ends.
    void closeAll();
    int16_t openCount() const;

  private:
    // The next raw byte of a FILE, or EOF (-1).
    static int nextByte(void* file);

    struct Slot {
        std::FILE* file = nullptr;
        firmware::TextSource source{};  // text mode over `file`: CR dropped, Ctrl-Z ends it
    };
    std::string folder_;
    Slot slots_[kHandles];
};

}  // namespace pc
