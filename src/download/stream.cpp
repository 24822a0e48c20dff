// The stream never copies the image: it reads each block in place and hands the bytes to the
// link one at a time, so the per-byte path is one count, one queue store, one kick and one
// look at RxRing.
#include "download/stream.h"

#include "platform/platform.h"
#include "runrecords/records.h"
#include "seriallink/link.h"

namespace {

constexpr uint8_t kFirstInBandError = ST_LINE_CHECKSUM;
constexpr uint8_t kLastInBandError = ST_BAD_VOLTAGE;

// The modem's own error reports come through unchanged; anything else it sends mid-stream
// means it has lost the thread.
StatusNumber inBandResult(uint8_t byte) {
    if (byte >= kFirstInBandError && byte <= kLastInBandError) {
        return static_cast<StatusNumber>(byte);
    }
    return ST_UNEXPECTED_BYTE;
}

constexpr StatusNumber kStallDrained = StatusNumber{-1};

// A stall lets TxRing drain completely before the next byte is queued. The kick in every pass
// is what resumes sending after the modem's XON: the interrupt service does not restart the
// transmitter by itself. Returns kStallDrained, 13 on time-out, or the in-band result.
StatusNumber waitOutStall() {
    TickTimers.ticksTimeout.store(kStallTimeoutTicks);
    for (;;) {
        if (TickTimers.ticksTimeout.load() == 0) {
            return ST_NO_RESPONSE;
        }
        uint8_t answer = 0;
        if (linkReceiveByte(answer) == LINK_MOVED) {
            return inBandResult(answer);
        }
        linkKick();
        if (linkTxPending() == 0) {
            return kStallDrained;
        }
    }
}

}  // namespace

StatusNumber streamImage(const uint8_t* const* starts, const uint16_t* lengths, uint8_t blockCount,
                         bool withProgress) {
    uint16_t progressCount = 0;
    for (uint8_t block = 0; block < blockCount; ++block) {
        const uint8_t* const bytes = starts[block];
        const uint16_t length = lengths[block];
        for (uint16_t i = 0; i < length; ++i) {
            if (withProgress) {
                // In quiet mode the count runs on and wraps unseen; only verbose mode draws.
                ++progressCount;
                if (progressCount >= kProgressStep && runIsVerbose()) {
                    dosDirectConsoleOutput(kProgressTick);
                    progressCount = 0;
                }
            }
            if (linkQueueByte(bytes[i])) {
                const StatusNumber result = waitOutStall();
                if (result != kStallDrained) {
                    return result;
                }
                continue;
            }
            linkKick();
            uint8_t answer = 0;
            if (linkReceiveByte(answer) == LINK_MOVED) {
                return inBandResult(answer);
            }
        }
    }
    return kStreamComplete;
}
