// Placeholder serial link: nothing is wired, so every handshake fails. Replaced by the driver.
#include "seriallink/link.h"

Shared<uint8_t> honourPeerFlowControl{0};
TickTimersRecord TickTimers{Shared<uint16_t>{0}, Shared<uint16_t>{0}, Shared<uint16_t>{0}};

void linkOpen() {}
void linkApplyDivisor() {}
void linkClose() {}
bool linkQueueByte(uint8_t) { return false; }
void linkKick() {}
int16_t linkSendByte(uint16_t) { return -1; }
int16_t linkReceiveByte(uint8_t&) { return 0; }
uint16_t linkTxPending() { return 0; }
void linkIsr() {}
void tickHook() {}
void keyboardLock() {}
void keyboardUnlock() {}
void keyboardIsr() {}
void serialLinkReset() {}
