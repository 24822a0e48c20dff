// The download protocol: the handshake, the phases with their erase reports and verdicts,
// the image streamer and the configuration script runner. Phase operations return 1 for
// success and 0 for failure and leave the detail in RunStatus.
#pragma once

#include <cstdint>

// Wakes the modem and tells it which stage follows. Returns 14, 15, 16 or 18.
int16_t handshake(int16_t phaseCode, int16_t commandSelect);

int16_t phaseFindModem(int16_t phaseCode, int16_t commandSelect);
int16_t phaseSendLoader();
int16_t phaseWaitReset();
int16_t phaseSendModemCode();

// Plays "tvk.cfg" to the modem line by line when the file exists.
void runConfigScript();

// Puts the download modules back to their load-time state (between runs in tests).
void downloadReset();
