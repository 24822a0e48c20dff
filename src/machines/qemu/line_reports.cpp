/*
 * Gathers rate changes from a socket and an optional trace pipe into one queue, and hands them out
 * board by board. collect drains both descriptors, cuts off whole records and lines, and keeps an
 * unfinished tail for its next call. take searches the queue without reading, so it finds what
 * earlier collect calls brought in.
 */
#include "machines/qemu/line_reports.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace fwxqemu {
namespace {

// base (2), characters written before (4), divisor (2), least significant byte first.
constexpr size_t kRecordSize = 8;
// The UART's clock divided by its 16 samples a bit.
constexpr int32_t kDivisorOneRate = 115200;

// Needs `count` bytes from `at` on, four at most. Works from the highest byte down: 0x80 0x01
// gives 0x180. The cast keeps a byte of 0x80 or more from being sign-extended over the higher
// bits.
uint32_t little(const std::string& bytes, size_t at, size_t count) {
    uint32_t value = 0;
    for (size_t i = count; i > 0; --i) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + i - 1]);
    }
    return value;
}

// Appends what waits to be read on the non-blocking `fd`.
void appendWaiting(int fd, std::string& to) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Nothing waiting, end of file and a read error all stop here; what was already appended
        // stays.
        if (n <= 0) {
            return;
        }
        to.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

int32_t rateOfDivisor(uint16_t divisor) {
    // Divisor 12 gives 9600; even 65535 still gives 1, so 0 comes from divisor 0 alone.
    return divisor == 0 ? 0 : kDivisorOneRate / divisor;
}

fwx::Result<LineReports> LineReports::create(bool traced, std::vector<uint16_t> bases) {
    LineReports reports;
    reports.bases_ = std::move(bases);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return fwx::Failure{std::string("line reports: ") + std::strerror(errno), 1, errno};
    }
    // Both ends get their owner before `pair` is reused for the pipe, so a later failure closes
    // them.
    reports.ours_.reset(pair[0]);
    reports.qemuSide_.reset(pair[1]);
    if (traced && pipe2(pair, O_CLOEXEC) != 0) {
        return fwx::Failure{std::string("line trace: ") + std::strerror(errno), 1, errno};
    }
    if (traced) {
        reports.trace_.reset(pair[0]);
        reports.qemuTrace_.reset(pair[1]);
    }
    // Set on our ends alone, leaving QEMU's as they were; without it appendWaiting would block
    // once it had read everything.
    if (fcntl(reports.ours_.get(), F_SETFL, O_NONBLOCK) != 0 ||
        (traced && fcntl(reports.trace_.get(), F_SETFL, O_NONBLOCK) != 0)) {
        return fwx::Failure{std::string("line reports: ") + std::strerror(errno), 1, errno};
    }
    return reports;
}

void LineReports::collect() {
    appendWaiting(ours_.get(), partial_);
    size_t at = 0;
    // A stream keeps no record boundaries: 19 bytes waiting make two records and leave three in
    // partial_.
    for (; at + kRecordSize <= partial_.size(); at += kRecordSize) {
        Record record{};
        record.base = static_cast<uint16_t>(little(partial_, at, 2));
        record.change.after = little(partial_, at + 2, 4);
        record.change.rate = rateOfDivisor(static_cast<uint16_t>(little(partial_, at + 6, 2)));
        if (record.change.rate > 0) {
            records_.push_back(record);
        }
    }
    partial_.erase(0, at);
    collectTrace();
}

void LineReports::collectTrace() {
    if (!trace_) {
        return;
    }
    appendWaiting(trace_.get(), partialTrace_);
    // serial_update_parameters baudrate=57600 parity='N' data=8 stop=1 (QEMU may put its
    // process and time before the event's name).
    static const std::string kEvent = "serial_update_parameters";
    static const std::string kRate = "baudrate=";
    for (size_t end = partialTrace_.find('\n'); end != std::string::npos;
         end = partialTrace_.find('\n')) {
        const std::string line = partialTrace_.substr(0, end);
        partialTrace_.erase(0, end + 1);
        const size_t rateAt = line.find(kRate);
        if (line.find(kEvent) == std::string::npos || rateAt == std::string::npos) {
            continue;
        }
        const long rate = std::strtol(line.c_str() + rateAt + kRate.size(), nullptr, 10);
        // strtol gives 0 where no digits follow; the upper bound also keeps the cast to int32_t
        // exact.
        if (rate <= 0 || rate > kDivisorOneRate) {
            continue;
        }
        // take removes the one record it matches, so every board gets its own copy.
        for (const uint16_t base : bases_) {
            records_.push_back(
                Record{base, RateChange{RateChange::kFromNow, static_cast<int32_t>(rate)}});
        }
    }
}

bool LineReports::take(uint16_t base, RateChange& change) {
    const auto anotherBoards = [&](uint16_t reported) {
        return std::find(bases_.begin(), bases_.end(), reported) != bases_.end();
    };
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        // With 0x3f8 among bases_, kAnyBase passes over a report for 0x3f8 and takes one for an
        // unlisted base.
        if (it->base == base || (base == kAnyBase && !anotherBoards(it->base))) {
            change = it->change;
            records_.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace fwxqemu
