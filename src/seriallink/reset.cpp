/*
 * Restores the link's records only; installed vectors stay, so linkClose comes first.
 */
#include "seriallink/link.h"
#include "seriallink/link_state.h"

void serialLinkReset() {
    queuesReset();
    uartDriverReset();
    ticksReset();
    keyboardLockReset();
}
