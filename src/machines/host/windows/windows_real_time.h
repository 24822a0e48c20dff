// The host's real time on Windows: the performance counter as the clock, and one
// WaitForMultipleObjects over the handles of the host attachments (a COM port's event, the
// console's input) and a high-resolution waitable timer as the wait, with the rules of the
// POSIX wait: each waitable writes what it holds first, only those with an interest are
// waited on, a wait with nothing to wait on and no time does not wait, and every handle found
// signalled is reported.
#pragma once

#include <windows.h>

#include <cstdint>

#include "machines/host/clock_waitables.h"
#include "machines/host/windows/unique_handle.h"
#include "machines/pc/machine.h"

namespace host {

class WindowsRealTime final : public ClockWaitables {
  public:
    // The clock counts from now.
    WindowsRealTime();
    ~WindowsRealTime() override;
    WindowsRealTime(const WindowsRealTime&) = delete;
    WindowsRealTime& operator=(const WindowsRealTime&) = delete;

    // The host real time of `machine`, given to it the first time it is asked for.
    static WindowsRealTime& of(pc::Machine& machine);

    pc::Picos now() override;
    // A waitable's handle is a Win32 handle that is signalled when it is ready.
    void waitFor(pc::Picos timeout) override;

    // Whether the timer has the high resolution (Windows 10 1803 and later); else its waits
    // are rounded to the system's timer period, which the clock asks to be 1 ms.
    bool highResolution() const { return highResolution_; }

  private:
    int64_t frequency_ = 1;
    int64_t epoch_ = 0;
    UniqueHandle timer_;
    bool highResolution_ = false;
    bool periodSet_ = false;
};

// A HostHandle as the Win32 handle it holds, and back.
inline HANDLE win32Handle(HostHandle handle) {
    return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}
inline HostHandle hostHandleOf(HANDLE handle) {
    return reinterpret_cast<HostHandle>(handle);
}

}  // namespace host
