// The serial link: the UART driver, the byte queues with their interrupt service, the tick
// timers and the keyboard lock. Operations never wait; they return -1 when a byte moved and
// 0 when not.
#pragma once

#include <cstdint>

#include "platform/shared.h"

// UART driver.

// Hooks the UART and timer-tick vectors, programs the UART for 8N1 at LinkSettings.divisor
// with receive and transmit interrupts, unmasks the line; ends with interrupts enabled.
void linkOpen();
// Loads LinkSettings.divisor into the divisor latch, leaving LCR as found.
void linkApplyDivisor();
// Puts both vectors back and the line's mask bit as linkOpen found it.
void linkClose();

// Byte queues.

inline constexpr uint16_t kTxRingSize = 8192;
inline constexpr uint16_t kRxRingSize = 2048;
inline constexpr uint16_t kSendWindow = 10;

// Stores a byte in TxRing; true when more than kSendWindow bytes are pending after the store.
bool linkQueueByte(uint8_t byte);
// Starts an idle transmitter with the next queued byte, unless the modem has paused us.
void linkKick();
// Queues the low 8 bits of `value`; -1 when the transmitter was kicked, 0 when the window is
// full (the byte is queued all the same).
int16_t linkSendByte(uint16_t value);
// -1 when a received byte was taken into `destination`; 0 when RxRing is empty (unchanged).
int16_t linkReceiveByte(uint8_t& destination);
// Bytes pending in TxRing.
uint16_t linkTxPending();
// The UART interrupt service.
void linkIsr();

// 1 from the first image stream on: received 0x11 and 0x13 are flow control, not data.
extern Shared<uint8_t> honourPeerFlowControl;

// Tick timers: 16-bit countdowns decremented once per timer tick while the link is open.
struct TickTimersRecord {
    Shared<uint16_t> ticksTimeout;
    Shared<uint16_t> ticksDelay;
    Shared<uint16_t> ticksIdle;
};
extern TickTimersRecord TickTimers;

// The timer-tick hook installed on vector 0x1C by linkOpen.
void tickHook();

// Keyboard lock: every key taken from the keyboard controller and thrown away.
void keyboardLock();
void keyboardUnlock();
void keyboardIsr();

// Puts every value of the serial link back to its load-time state (between runs in tests).
void serialLinkReset();
