#include "runcontrol/rundriver.h"

#include "download/download.h"
#include "images/crc.h"
#include "images/images.h"
#include "platform/platform.h"
#include "runcontrol/options.h"
#include "runcontrol/screens.h"
#include "runrecords/records.h"
#include "runrecords/status.h"
#include "seriallink/link.h"

namespace {

// The modem needs a moment after the line comes up before it listens: 12 ticks, about 0.66 s.
constexpr uint16_t kSettleTicks = 12;

// The download phases in their fixed order; each runs only after the one before succeeded.
// Returns true when the last one, the modem code's verdict, was a success.
bool phaseChainSucceeded() {
    return phaseFindModem(kLoaderStage.phaseCode, kLoaderStage.commandSelect) == 1 &&
           phaseSendLoader() == 1 && phaseWaitReset() == 1 &&
           phaseFindModem(kModemCodeStage.phaseCode, kModemCodeStage.commandSelect) == 1 &&
           phaseSendModemCode() == 1;
}

// Only the modem code's verdict makes a run a success: a phase that failed with a 20 standing
// (the loader's verdict, a stray byte) has downloaded nothing that the modem confirmed.
void runPhaseChain() {
    if (!phaseChainSucceeded() && RunStatus == ST_SUCCESS) {
        RunStatus = kForeignModemStatus;
    }
}

void download() {
    // A base address over the PC's own chips has no modem behind it: the run ends as a
    // handshake with no modem does, without writing a register there.
    if (!linkPortsClear()) {
        RunStatus = ST_HANDSHAKE_FAILED;
        return;
    }
    // The keyboard is locked before the link's interrupts start and unlocked after they are
    // gone, so no keystroke reaches the program or DOS while the link is open.
    keyboardLock();
    linkOpen();
    TickTimers.ticksIdle.store(kSettleTicks);
    while (TickTimers.ticksIdle.load() != 0) {
    }
    runPhaseChain();
    if (runIsVerbose()) {
        stdoutLine("");
        screenSetCursorShape(CursorShape::Normal);
    }
    if (RunStatus == ST_SUCCESS) {
        runConfigScript();
    }
    linkClose();
    keyboardUnlock();
}

}  // namespace

void programReset() {
    runRecordsReset();
    serialLinkReset();
    downloadReset();
    crcReset();
}

int ctrlBreakHandler() {
    while (consoleKeyAvailable()) {
        consoleReadKey();
    }
    return 1;
}

int fwxMain(int argc, char** argv) {
    programReset();
    dosSetBreakFlag(false);
    dosSetCtrlBreakHook(ctrlBreakHandler);

    // A status that ends the scan is reported here, once; the final report skips it.
    bool scanReported = false;
    for (int i = 1; i < argc; ++i) {
        RunStatus = parseOption(argv[i]);
        if (RunStatus != ST_PROCEED) {
            reportStatus(RunStatus);
            scanReported = true;
            break;
        }
    }

    const bool announce = runIsVerbose() && RunStatus == ST_PROCEED;
    if (announce) {
        stdoutLine("\nTavrik Modem Software Downloader");
        stdoutLine(kCopyrightNotice);
        stdoutLine("\nValidation sequence started...");
    }

    // The embedded modem code is checked on every run, whatever the scan gave.
    if (imageCrc() != expectedModemCodeCrc) {
        RunStatus = ST_IMAGE_CORRUPT;
        reportStatus(RunStatus);
        dosSetBreakFlag(true);
        return exitCodeFor(RunStatus);
    }
    if (announce) {
        stdoutLine("Validation sequence passed!");
    }

    if (RunStatus == ST_PROCEED) {
        if (runIsVerbose() && RunFlags.noPrompt == 0) {
            RunStatus = confirmSettings();
        } else {
            RunStatus = ST_CONFIRMED;
        }
    }
    if (RunStatus == ST_CONFIRMED) {
        download();
    }

    if (!scanReported) {
        reportStatus(RunStatus);
    }
    dosSetBreakFlag(true);
    return exitCodeFor(RunStatus);
}
