// The least a process can do to keep a line busy from the host: sleep in ppoll() on a pty
// until the next 16 bytes are due at the line's rate, write them, sleep again. The real-time
// benchmark runs it beside fwx, so that the host CPU of one of fwx's wakes is judged against
// the cost of a wake on the same machine at the same moment rather than against a figure
// taken on another day.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "machines/host/posix/pty_pair.h"
#include "support/child_process.h"

namespace bench {

// The bytes a floor writes at each wake.
inline constexpr int kFloorBurst = 16;

namespace floor_program {

inline int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The floor itself, as a C program would be: writes kFloorBurst bytes to the tty at `path`
// every kFloorBurst character times of `bitRate` (ten bits a character) until it is killed,
// and reads whatever comes back, as a downloader waiting for its modem's answer would.
inline int run(const char* path, int32_t bitRate) {
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return 1;
    }
    const int64_t period = int64_t{kFloorBurst} * 10 * 1'000'000'000 / bitRate;
    uint8_t burst[kFloorBurst] = {};
    uint8_t answer[64];
    int64_t due = monotonicNs() + period;
    for (;;) {
        const int64_t now = monotonicNs();
        if (now >= due) {
            if (write(fd, burst, sizeof burst) < 0) {
                return 1;
            }
            // A wake that came late does not make up for it with a burst of writes.
            due = due + period > now ? due + period : now + period;
            continue;
        }
        const int64_t wait = due - now;
        const timespec timeout{static_cast<time_t>(wait / 1'000'000'000),
                               static_cast<long>(wait % 1'000'000'000)};
        pollfd tty{fd, POLLIN, 0};
        if (ppoll(&tty, 1, &timeout, nullptr) > 0 && read(fd, answer, sizeof answer) == 0) {
            return 1;
        }
    }
}

}  // namespace floor_program

// A floor writing to a pty of its own at `bitRate`, running from construction until stop().
// This process is the pty's far end: drain() throws away what has come.
class WakeFloor {
  public:
    explicit WakeFloor(int32_t bitRate) {
        host::Result<std::unique_ptr<host::PtyPair>> made = host::PtyPair::create(bitRate);
        if (!made) {
            return;
        }
        pty_ = made.take();
        const std::string path = pty_->slavePath();
        process_ = std::make_unique<fwxtest::ChildProcess>(fwxtest::Command(
            [path, bitRate]() -> int { return floor_program::run(path.c_str(), bitRate); }));
        started_ = monotonicSeconds();
    }

    bool started() const { return process_ != nullptr && process_->started(); }
    void drain() {
        uint8_t sink[4096];
        while (pty_ && read(pty_->masterFd(), sink, sizeof sink) > 0) {
        }
    }
    // Ends the floor; its figures are there from then on.
    void stop() {
        if (process_ && process_->running()) {
            wallSeconds_ = monotonicSeconds() - started_;
            process_->kill();
        }
    }

    double wallSeconds() const { return wallSeconds_; }
    double cpuSeconds() const {
        return process_ ? seconds(process_->usage().ru_utime) + seconds(process_->usage().ru_stime)
                        : 0;
    }
    double userSeconds() const { return process_ ? seconds(process_->usage().ru_utime) : 0; }
    // Each ppoll() that slept is a voluntary switch.
    long wakes() const { return process_ ? process_->usage().ru_nvcsw : 0; }

  private:
    static double monotonicSeconds() {
        return static_cast<double>(floor_program::monotonicNs()) / 1e9;
    }
    static double seconds(const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    }

    std::unique_ptr<host::PtyPair> pty_;
    std::unique_ptr<fwxtest::ChildProcess> process_;
    double started_ = 0;
    double wallSeconds_ = 0;
};

}  // namespace bench
