/*
 * Measures time as picoseconds since construction and turns the page's wait into readiness reports
 * for the waitables attached to a machine. A wait first lets the waitables write out what they
 * hold, then polls their channels. It sleeps only when that poll finds nothing, and polls once
 * more afterwards.
 */
#include "machines/host/web/web_real_time.h"

#include "machines/host/web/page_imports.h"

namespace host {

WebRealTime::WebRealTime() : epochMs_(fwx_host_now_ms()) {}

WebRealTime& WebRealTime::of(pc::Machine& machine) {
    return givenClock<WebRealTime>(machine);
}

pc::Picos WebRealTime::now() {
    // The worker's clock has microseconds at best; a picosecond count of them is exact.
    const double elapsedMs = fwx_host_now_ms() - epochMs_;
    return static_cast<pc::Picos>(elapsedMs * static_cast<double>(pc::kPicosPerMilli));
}

bool WebRealTime::reportReady() {
    bool any = false;
    for (HostWaitable* waitable : waitables()) {
        const uint8_t wanted = waitable->hostInterest();
        if (wanted == 0) {
            continue;
        }
        const auto found =
            static_cast<uint8_t>(fwx_host_readiness(static_cast<int32_t>(waitable->hostHandle())));
        // Hang-up and failure pass the filter whatever was asked for, so a waitable interested
        // only in reading still hears of them.
        uint8_t ready = found & (readiness::kHungUp | readiness::kFailed);
        if ((wanted & interest::kRead) != 0) {
            ready |= found & readiness::kReadable;
        }
        if ((wanted & interest::kWrite) != 0) {
            ready |= found & readiness::kWritable;
        }
        if (ready != 0) {
            waitable->hostReady(ready);
            any = true;
        }
    }
    return any;
}

void WebRealTime::waitFor(pc::Picos timeout) {
    bool interested = false;
    for (HostWaitable* waitable : waitables()) {
        waitable->hostBeforeWait();
        interested = interested || waitable->hostInterest() != 0;
    }
    if (!interested && timeout == 0) {
        return;
    }
    if (reportReady() || timeout == 0) {
        return;
    }
    // Picoseconds become microseconds here, so a timeout of 5,000,000 waits at most 5.
    fwx_host_wait(static_cast<double>(timeout) / static_cast<double>(pc::kPicosPerMicro));
    reportReady();
}

}  // namespace host
