#include "machines/host/line_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

LineTrace::~LineTrace() {
    if (file_ != nullptr) {
        std::FILE* const file = file_;
        file_ = nullptr;
        if (std::fclose(file) != 0) {
            fail();
        }
    }
}

void LineTrace::fail() {
    const int cause = errno;
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!failed_) {
        failed_ = true;
        std::fprintf(stderr, "fwx: FWX_TRACE=%s: %s; tracing stops\n", path_.c_str(),
                     std::strerror(cause));
    }
}

void LineTrace::character(pc::Picos at, const char* direction, int32_t rate, uint8_t data,
                          bool framingError) {
    if (failed_) {
        return;
    }
    if (file_ == nullptr) {
        // Never waits to open: a FIFO without a reader, or a device that would block, is
        // refused at once rather than holding the run.
        const int fd = ::open(
            path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        file_ = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (file_ == nullptr) {
            if (fd >= 0) {
                ::close(fd);
            }
            failed_ = true;
            std::fprintf(stderr, "fwx: FWX_TRACE=%s: %s; no trace is written\n", path_.c_str(),
                         std::strerror(errno));
            return;
        }
        std::fputs("# time (s)  direction  rate         hex char\n", file_);
    }
    const long long micros = static_cast<long long>(at / pc::kPicosPerMicro);
    const char shown = data >= 0x20 && data < 0x7F ? static_cast<char>(data) : '.';
    std::fprintf(file_, "%6lld.%06lld  %-9s  %6d bit/s  %02X  %c%s\n", micros / 1'000'000,
                 micros % 1'000'000, direction, static_cast<int>(rate), data, shown,
                 framingError ? "  framing error" : "");
    // A write error shows when the buffer goes out (a full disk, /dev/full, a reader that
    // stopped): it is said once and the trace ends; the run goes on without it.
    if (std::ferror(file_) != 0) {
        fail();
    }
}

}  // namespace host
