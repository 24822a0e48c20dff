// The download protocol: the handshake, the phases with their erase reports and verdicts,
// the image streamer and the configuration script runner. Phase operations return 1 for
// success and 0 for failure and leave the detail in RunStatus.
#pragma once

#include <cstdint>

#include "runrecords/records.h"

// A stage of the download, by what its handshake hands the modem: `phaseCode`, whose low byte
// begins the go command, and `commandSelect`, which picks the command pair (2 the modem
// code's, any other value the loader's).
struct DownloadStage {
    int16_t phaseCode;
    int16_t commandSelect;
};
inline constexpr DownloadStage kLoaderStage{2, 1};
inline constexpr DownloadStage kModemCodeStage{4, 2};

// Wakes the modem and tells it which stage follows. Returns 14, 15, 16 or 18.
StatusNumber handshake(int16_t phaseCode, int16_t commandSelect);

int16_t phaseFindModem(int16_t phaseCode, int16_t commandSelect);
int16_t phaseSendLoader();
int16_t phaseWaitReset();
int16_t phaseSendModemCode();

// Plays "tvk.cfg" to the modem line by line when the file exists.
void runConfigScript();

// Puts the download modules back to their load-time state (between runs in tests).
void downloadReset();
