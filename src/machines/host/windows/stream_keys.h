// The keys of a standard input that is not a console (a pipe, a file, the NUL device), read
// by a thread of its own with blocking reads, so that the run waits on an event rather than
// asking the stream whether it holds anything: an anonymous pipe cannot be waited on, and
// wine cannot say how much a pipe from its host holds. The bytes wait in memory until the
// run takes them; the event is signalled while some wait or once the stream has ended.
//
// The thread may stay blocked in its read for as long as the writer keeps the stream open
// without writing; it owns its half of the shared state, so that the reader object can go
// at any time, and it ends with the process.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

class StreamKeys {
  public:
    // Starts reading `input`, which stays open for as long as the process runs.
    explicit StreamKeys(HANDLE input);
    ~StreamKeys();
    StreamKeys(const StreamKeys&) = delete;
    StreamKeys& operator=(const StreamKeys&) = delete;

    // Signalled while bytes wait or once the stream has ended and that was not yet taken.
    HANDLE event() const;
    // Waits up to `millis` for the event.
    void wait(DWORD millis) const;

    struct Taken {
        size_t count = 0;    // bytes copied into the buffer
        bool ended = false;  // the stream has ended and no byte is left
    };
    // Moves up to `capacity` of the waiting bytes into `buffer`.
    Taken take(uint8_t* buffer, size_t capacity);

  private:
    struct Shared;
    // The reading thread; `parameter` is a std::shared_ptr<Shared> of its own on the heap.
    static DWORD WINAPI read(LPVOID parameter);

    std::shared_ptr<Shared> shared_;
};

}  // namespace host
