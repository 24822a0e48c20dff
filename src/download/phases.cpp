// The five phases of a download. Each one leaves its outcome in RunStatus and returns 1 to let
// the run go on. Every byte the modem reports (erase reports, verdicts) is stored as the status
// it stands for: the modem's own numbers untranslated, so that the status catalogue reports
// them, and a number of the program's own as the foreign byte it is.
#include "download/download.h"
#include "download/stream.h"
#include "images/images.h"
#include "platform/platform.h"
#include "platform/text_codes.h"
#include "runrecords/records.h"
#include "runrecords/status.h"
#include "seriallink/link.h"

namespace {

constexpr uint16_t kVerdictTicks = 108;
constexpr uint16_t kResetPauseTicks = 23;
// A modem erases its flash between its two reports; two minutes is far beyond a slow erase but
// still frees the keyboard if the modem has died after the go command.
constexpr uint16_t kEraseReportTicks = 2185;

constexpr uint8_t kEmptyCell = 0xB0;

// An erase report tells how the erase went; a 20 there claims a download that has not begun,
// and would stand as the run's success if the phase failed on it.
StatusNumber statusOfEraseReport(uint8_t report) {
    const StatusNumber status = statusOfModemByte(report);
    return status == ST_SUCCESS ? kForeignModemStatus : status;
}

// Returns true with the report in `report` when a byte arrived within the bound.
bool awaitEraseReport(uint8_t& report) {
    TickTimers.ticksTimeout.store(kEraseReportTicks);
    while (TickTimers.ticksTimeout.load() > 0) {
        if (linkReceiveByte(report) == LINK_MOVED) {
            return true;
        }
    }
    return false;
}

// A verdict caught in the instant the countdown reaches 0 counts as none: the time-out wins.
// The last bytes of the image may still be waiting in TxRing, and an XOFF among them leaves
// them there: the interrupt service does not restart the transmitter on the XON, so the wait
// kicks it on every pass, or the modem would never get them and the run would fail.
int16_t awaitVerdict() {
    TickTimers.ticksTimeout.store(kVerdictTicks);
    uint8_t verdict = 0;
    bool taken = false;
    while (!taken && TickTimers.ticksTimeout.load() > 0) {
        linkKick();
        taken = linkReceiveByte(verdict) == LINK_MOVED;
    }
    if (taken) {
        RunStatus = statusOfModemByte(verdict);
    }
    if (TickTimers.ticksTimeout.load() == 0) {
        RunStatus = ST_NO_RESPONSE;
    }
    return RunStatus == ST_SUCCESS ? 1 : 0;
}

// The streamed image is judged by the modem; a stream that stopped early carries its own
// status (13, 24 to 29, 32) and no verdict is awaited.
int16_t streamThenAwaitVerdict(const uint8_t* const* starts, const uint16_t* lengths,
                               uint8_t blockCount, bool withProgress, const char* crcMessage) {
    honourPeerFlowControl.store(1);
    RunStatus = streamImage(starts, lengths, blockCount, withProgress);
    if (RunStatus != kStreamComplete) {
        return 0;
    }
    RunStatus = ST_SUCCESS;
    if (runIsVerbose()) {
        stdoutLine(crcMessage);
    }
    return awaitVerdict();
}

void drawEmptyProgressBar() {
    stdoutString("  ");
    for (uint8_t cell = 0; cell < kProgressCells; ++cell) {
        stdoutChar(kEmptyCell);
    }
    for (uint8_t cell = 0; cell < kProgressCells; ++cell) {
        stdoutChar(control::kBackspace);
    }
}

}  // namespace

int16_t phaseFindModem(int16_t phaseCode, int16_t commandSelect) {
    stdoutLine("  Looking for modem...");
    RunStatus = handshake(phaseCode, commandSelect);
    if (RunStatus != ST_HANDSHAKE_DONE) {
        return 0;
    }
    // The first report is shown but not judged: only the second tells whether the erase
    // succeeded.
    uint8_t report = 0;
    if (!awaitEraseReport(report)) {
        RunStatus = ST_NO_RESPONSE;
        return 0;
    }
    RunStatus = statusOfEraseReport(report);
    if (runIsVerbose()) {
        reportStatus(RunStatus);
    }
    if (!awaitEraseReport(report)) {
        RunStatus = ST_NO_RESPONSE;
        return 0;
    }
    RunStatus = statusOfEraseReport(report);
    return RunStatus == ST_ERASED ? 1 : 0;
}

int16_t phaseSendLoader() {
    if (runIsVerbose()) {
        stdoutLine("  Transmitting Loader...");
        screenSetCursorShape(CursorShape::Hidden);
    }
    return streamThenAwaitVerdict(&LoaderImage.start, &LoaderImage.length, 1, false,
                                  "  Modem Calculating CRC...");
}

int16_t phaseWaitReset() {
    // The time spent printing counts against the pause.
    TickTimers.ticksTimeout.store(kResetPauseTicks);
    stdoutLine("  Waiting for modem to reset...");
    while (TickTimers.ticksTimeout.load() > 0) {
    }
    return 1;
}

int16_t phaseSendModemCode() {
    if (runIsVerbose()) {
        stdoutLine("  Transmitting Modem Code...");
        screenSetCursorShape(CursorShape::Hidden);
        drawEmptyProgressBar();
    }
    return streamThenAwaitVerdict(ModemCodeImage.starts, ModemCodeImage.lengths, kModemCodeBlocks,
                                  true, "\n  Modem Calculating CRC...");
}
