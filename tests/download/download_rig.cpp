/*
 * Runs one piece of download code on a simulated PC with a peer on COM2, then reports its result,
 * its timing and the bytes sent. The machine starts a plain function, so run passes the rig and
 * the piece to entry through pointers. The queries afterwards read the wire log and the recorded
 * start time.
 */
#include "download_rig.h"

#include "download/download.h"
#include "runrecords/records.h"
#include "seriallink/link.h"

namespace download_test {
namespace {

DownloadRig* runningRig = nullptr;
constexpr uint16_t kLingerTicks = 3;

}  // namespace

int64_t tickAtOrBefore(pc::Picos at) {
    // The division is only an estimate; the loops correct it in either direction, and the result
    // does not go below 0 for times from 0 up.
    int64_t tick = at / pc::tickTime(1);
    while (pc::tickTime(tick + 1) <= at) {
        ++tick;
    }
    while (tick > 0 && pc::tickTime(tick) > at) {
        --tick;
    }
    return tick;
}

DownloadRig::DownloadRig(uint16_t operatorDivisor, bool verbose)
    : board_(rig_.machine()),
      port_(board_.com(2)),
      peer_(rig_.machine(), *port_.line, port_.uart.get(), pc::lineSetting8N1(operatorDivisor)),
      operatorDivisor_(operatorDivisor),
      verbose_(verbose) {
    port_.line->keepWireLog(true);
}

int DownloadRig::entry(int, char**) {
    DownloadRig& rig = *runningRig;
    serialLinkReset();
    downloadReset();
    RunStatus = ST_PROCEED;
    // Set before linkOpen, which programs the UART from it. Divisor 2 gives 1152 / 2 = 576, that
    // is 57600 bit/s.
    LinkSettings =
        LinkSettingsRecord{2, 3, 0x2F8, static_cast<int16_t>(1152 / rig.operatorDivisor_),
                           static_cast<uint8_t>(rig.operatorDivisor_)};
    RunFlags = RunFlagsRecord{static_cast<uint16_t>(rig.verbose_ ? 1 : 0), 1};
    linkOpen();
    rig.startedAt_ = rig.rig_.now();
    rig.result_ = (*rig.piece_)();
    rig.endedAt_ = rig.rig_.now();
    // What the piece left in TxRing goes on leaving, as it would in a whole run.
    TickTimers.ticksIdle.store(kLingerTicks);
    // Only tickHook lowers this countdown, so the wait has to end before linkClose unhooks it.
    while (TickTimers.ticksIdle.load() > 0) {
    }
    linkClose();
    return 0;
}

int16_t DownloadRig::run(const std::function<int16_t()>& piece) {
    // Only the address is kept, so it is cleared once the run is over.
    piece_ = &piece;
    runningRig = this;
    rig_.run(&DownloadRig::entry);
    runningRig = nullptr;
    piece_ = nullptr;
    return result_;
}

std::vector<SentByte> DownloadRig::fromPc() const {
    std::vector<SentByte> sent;
    for (const pc::WireRecord& record : port_.line->wireLog()) {
        if (record.direction == pc::WireRecord::Direction::FromPc) {
            const pc::Picos bitTime = record.character.setting.bitTime;
            // Adding half a bit time rounds to nearest: 8,680,556 ps gives 115200, where plain
            // division gives 115199.
            const auto rate = static_cast<int32_t>(
                bitTime > 0 ? (pc::kPicosPerSecond + bitTime / 2) / bitTime : 0);
            sent.push_back(SentByte{record.character.data, rate, record.character.start});
        }
    }
    return sent;
}

std::vector<uint8_t> DownloadRig::bytesFromPc() const {
    std::vector<uint8_t> bytes;
    for (const SentByte& sent : fromPc()) {
        bytes.push_back(sent.data);
    }
    return bytes;
}

int64_t DownloadRig::ticksSinceStart(pc::Picos at) const {
    // Counts tick boundaries crossed, not full tick lengths elapsed, so a moment shortly after the
    // start can already give 1.
    return tickAtOrBefore(at) - tickAtOrBefore(startedAt_);
}

}  // namespace download_test
