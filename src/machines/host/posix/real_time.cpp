/*
 * Measures time on the monotonic clock from the moment of construction, and turns the waitables'
 * wishes into a single ppoll(). A wait asks each waitable for its interest, blocks until a
 * descriptor is ready, the timeout passes or a signal arrives, then hands each owner its readiness
 * as portable flags.
 */
#include "machines/host/posix/real_time.h"

#include <poll.h>
#include <time.h>

namespace host {

namespace {

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

uint8_t readinessOf(short revents) {
    uint8_t ready = 0;
    ready |= (revents & POLLIN) != 0 ? readiness::kReadable : 0;
    ready |= (revents & POLLOUT) != 0 ? readiness::kWritable : 0;
    ready |= (revents & POLLHUP) != 0 ? readiness::kHungUp : 0;
    ready |= (revents & (POLLERR | POLLNVAL)) != 0 ? readiness::kFailed : 0;
    return ready;
}

HostRealTime::HostRealTime(SystemCalls& calls) : calls_(calls), epochNs_(monotonicNs()) {}

HostRealTime& HostRealTime::of(pc::Machine& machine) {
    return givenClock<HostRealTime>(machine);
}

pc::Picos HostRealTime::now() {
    return (monotonicNs() - epochNs_) * pc::kPicosPerNano;
}

void HostRealTime::waitFor(pc::Picos timeout) {
    constexpr size_t kMaxFds = 16;
    pollfd fds[kMaxFds];
    HostWaitable* owners[kMaxFds];
    nfds_t count = 0;
    for (HostWaitable* waitable : waitables()) {
        waitable->hostBeforeWait();
        const uint8_t wanted = waitable->hostInterest();
        if (wanted != 0 && count < kMaxFds) {
            short events = 0;
            events = static_cast<short>(events | ((wanted & interest::kRead) != 0 ? POLLIN : 0));
            events = static_cast<short>(events | ((wanted & interest::kWrite) != 0 ? POLLOUT : 0));
            // fds and owners fill in step, so index i names the same waitable in both when the
            // results are handed out.
            fds[count] = pollfd{static_cast<int>(waitable->hostHandle()), events, 0};
            owners[count] = waitable;
            ++count;
        }
    }
    // With a timeout but no descriptors, ppoll() still serves as a plain sleep.
    if (count == 0 && timeout == 0) {
        return;
    }
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(timeout / pc::kPicosPerSecond);
    // 1.5 s becomes tv_sec 1 and tv_nsec 500,000,000. A remainder below one nanosecond is dropped.
    ts.tv_nsec = static_cast<long>((timeout % pc::kPicosPerSecond) / pc::kPicosPerNano);
    const int ready = calls_.ppoll(fds, count, &ts, nullptr);
    if (ready <= 0) {
        return;  // a time-out, or a signal: the caller looks at the clock again
    }
    for (nfds_t i = 0; i < count; ++i) {
        // poll reports POLLHUP, POLLERR and POLLNVAL unasked, so an owner can be called for more
        // than its interest named.
        if (fds[i].revents != 0) {
            owners[i]->hostReady(readinessOf(fds[i].revents));
        }
    }
}

}  // namespace host
