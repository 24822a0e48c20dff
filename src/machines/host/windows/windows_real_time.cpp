#include "machines/host/windows/windows_real_time.h"

#include <timeapi.h>

#include <algorithm>

namespace host {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

int64_t counter() {
    LARGE_INTEGER value{};
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

}  // namespace

WindowsRealTime::WindowsRealTime() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    frequency_ = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    epoch_ = counter();
    timer_.reset(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS));
    highResolution_ = timer_.valid();
    if (!highResolution_) {
        timer_.reset(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
        periodSet_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
}

WindowsRealTime::~WindowsRealTime() {
    if (periodSet_) {
        timeEndPeriod(1);
    }
}

WindowsRealTime& WindowsRealTime::of(pc::Machine& machine) {
    return givenClock<WindowsRealTime>(machine);
}

pc::Picos WindowsRealTime::now() {
    const int64_t ticks = counter() - epoch_;
    // Whole seconds and the rest apart, the rest in nanoseconds, so that no product can
    // overflow (the counter runs at 10 MHz and more).
    const int64_t seconds = ticks / frequency_;
    const int64_t restNs = ticks % frequency_ * 1'000'000'000 / frequency_;
    return seconds * pc::kPicosPerSecond + restNs * pc::kPicosPerNano;
}

void WindowsRealTime::waitFor(pc::Picos timeout) {
    // A waitable wanting both to read and to write may have two handles.
    constexpr size_t kMaxHandles = 32;
    HANDLE handles[kMaxHandles + 1];
    HostWaitable* owners[kMaxHandles];
    uint8_t meaning[kMaxHandles];
    DWORD count = 0;
    const auto waitOn = [&](HostWaitable* waitable, HostHandle handle, uint8_t ready) {
        for (DWORD i = 0; i < count; ++i) {
            if (owners[i] == waitable && handles[i] == win32Handle(handle)) {
                meaning[i] |= ready;
                return;
            }
        }
        if (count < kMaxHandles) {
            handles[count] = win32Handle(handle);
            owners[count] = waitable;
            meaning[count] = ready;
            ++count;
        }
    };
    for (HostWaitable* waitable : waitables()) {
        waitable->hostBeforeWait();
        const uint8_t wanted = waitable->hostInterest();
        if ((wanted & interest::kRead) != 0) {
            waitOn(waitable, waitable->hostHandle(), readiness::kReadable);
        }
        if ((wanted & interest::kWrite) != 0) {
            waitOn(waitable, waitable->hostWriteHandle(), readiness::kWritable);
        }
    }
    if (count == 0 && timeout == 0) {
        return;
    }
    DWORD total = count;
    if (timeout > 0 && timer_.valid()) {
        // Relative times are negative, in units of 100 ns.
        LARGE_INTEGER due{};
        due.QuadPart = -std::max<int64_t>(1, timeout / (100 * pc::kPicosPerNano));
        if (SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE)) {
            handles[total++] = timer_.get();
        }
    }
    // The timer ends the wait on time; the wait's own bound, rounded up to the next
    // millisecond, ends it should the timer not fire.
    const DWORD millis =
        timeout == 0
            ? 0
            : static_cast<DWORD>(std::min<pc::Picos>(timeout / pc::kPicosPerMilli + 1, 0x7FFFFFFF));
    if (total == 0) {
        Sleep(millis);  // nothing to wait on and no timer: a wait of no handles fails at once
        return;
    }
    const DWORD result = WaitForMultipleObjects(total, handles, FALSE, millis);
    if (total > count) {
        CancelWaitableTimer(timer_.get());
    }
    if (result >= WAIT_OBJECT_0 + count) {
        return;  // the timer, a time-out, or a failure: the caller looks at the clock again
    }
    // Every handle that is signalled now, not only the first, as poll() reports them all.
    for (DWORD i = 0; i < count; ++i) {
        if (i == result - WAIT_OBJECT_0 || WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0) {
            owners[i]->hostReady(meaning[i]);
        }
    }
}

}  // namespace host
