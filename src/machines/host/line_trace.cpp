#include "machines/host/line_trace.h"

#include <cerrno>
#include <cstring>

namespace host {

LineTrace::~LineTrace() {
    if (file_) {
        if (std::fclose(file_.release()) != 0) {
            fail();
        }
    }
}

void LineTrace::fail() {
    const int cause = errno;
    file_.reset();
    if (!failed_) {
        failed_ = true;
        diagnostics_.say("FWX_TRACE=" + path_ + ": " + std::strerror(cause) + "; tracing stops");
    }
}

void LineTrace::character(pc::Picos at, const char* direction, int32_t rate, uint8_t data,
                          bool framingError) {
    if (failed_) {
        return;
    }
    if (!file_) {
        // Never waits to open: a FIFO without a reader, or a device that would block, is
        // refused at once rather than holding the run.
        Result<OwnedFile> opened = system_.createOutputFile(path_);
        if (!opened) {
            failed_ = true;
            diagnostics_.say("FWX_TRACE=" + path_ + ": " + opened.failure().message +
                             "; no trace is written");
            return;
        }
        file_ = opened.take();
        std::fputs("# time (s)  direction  rate         hex char\n", file_.get());
    }
    const long long micros = static_cast<long long>(at / pc::kPicosPerMicro);
    const char shown = data >= 0x20 && data < 0x7F ? static_cast<char>(data) : '.';
    std::fprintf(file_.get(), "%6lld.%06lld  %-9s  %6d bit/s  %02X  %c%s\n", micros / 1'000'000,
                 micros % 1'000'000, direction, static_cast<int>(rate), data, shown,
                 framingError ? "  framing error" : "");
    // A write error shows when the buffer goes out (a full disk, /dev/full, a reader that
    // stopped): it is said once and the trace ends; the run goes on without it.
    if (std::ferror(file_.get()) != 0) {
        fail();
    }
}

}  // namespace host
