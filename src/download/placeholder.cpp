// Placeholder download protocol: the handshake never finds a modem. Replaced by the protocol.
#include "download/download.h"
#include "runcontrol/runstate.h"

int16_t handshake(int16_t, int16_t) { return ST_HANDSHAKE_FAILED; }
int16_t phaseFindModem(int16_t phaseCode, int16_t commandSelect) {
    RunStatus = handshake(phaseCode, commandSelect);
    return 0;
}
int16_t phaseSendLoader() { return 0; }
int16_t phaseWaitReset() { return 1; }
int16_t phaseSendModemCode() { return 0; }
void runConfigScript() {}
void downloadReset() {}
