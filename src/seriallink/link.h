// The serial link: the UART driver, the byte queues with their interrupt service, the tick
// timers and the keyboard lock. Operations never wait; they return LINK_MOVED (-1) when a
// byte moved and LINK_NOT_MOVED (0) when not.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/shared.h"

// What a send or a receive did.
inline constexpr int16_t LINK_MOVED = -1;
inline constexpr int16_t LINK_NOT_MOVED = 0;

// UART driver.

// True when the UART's registers at LinkSettings.basePort lie clear of the PC's own chips that
// a run relies on: the 8259, the timer and the keyboard controller. No UART answers there, and
// writing its registers would reprogram those chips (masking the timer tick every wait counts).
bool linkPortsClear();

// Hooks the UART and timer-tick vectors, programs the UART for 8N1 at LinkSettings.divisor
// with receive and transmit interrupts, unmasks the line; ends with interrupts enabled.
// Opening an open link does nothing.
void linkOpen();
// Loads LinkSettings.divisor into the divisor latch, leaving LCR as found.
void linkApplyDivisor();
// Puts both vectors back and the line's mask bit as linkOpen found it; writes no UART
// register. Closing a closed link does nothing.
void linkClose();

// Byte queues.

inline constexpr uint16_t kTxRingSize = 8192;
inline constexpr uint16_t kRxRingSize = 2048;
inline constexpr uint16_t kSendWindow = 10;

// The transmit queue. Empty when the positions are equal; holds at most 8191 bytes, and an
// 8192nd brings writePos onto readPos, so the ring reads as empty (callers never queue that
// many: they stop at a full window).
struct TxRingRecord {
    uint8_t storage[kTxRingSize] = {};
    Shared<uint16_t> writePos{0};  // written by the foreground only
    Shared<uint16_t> readPos{0};   // written by linkKick and linkIsr, never both at once
};

// The receive queue. Holds at most 2047 unread bytes; a byte that arrives while it is that
// full is dropped and counted in `dropped` (which stops at 65535), so the queued bytes keep
// their order.
struct RxRingRecord {
    uint8_t storage[kRxRingSize] = {};
    Shared<uint16_t> writePos{0};  // written by linkIsr only
    Shared<uint16_t> readPos{0};   // written by the foreground only
    Shared<uint16_t> dropped{0};   // written by linkIsr only
};

// The queues' run state, one record with its load-time values (empty rings, the transmitter
// idle, no pause, flow control not yet honoured); queuesReset puts a fresh one in place. The
// program reads and writes it through the names below and in link_state.h.
struct QueuesState {
    TxRingRecord txRing;
    RxRingRecord rxRing;
    Shared<uint8_t> txBusy{0};
    Shared<uint8_t> peerPaused{0};
    Shared<uint8_t> honourPeerFlowControl{0};
};
extern QueuesState Queues;

inline TxRingRecord& TxRing = Queues.txRing;
inline RxRingRecord& RxRing = Queues.rxRing;

// Stores a byte in TxRing; true when more than kSendWindow bytes are pending after the store.
bool linkQueueByte(uint8_t byte);
// Starts an idle transmitter with the next queued byte, unless the modem has paused us.
void linkKick();
// Queues the low 8 bits of `value`; LINK_MOVED when the transmitter was kicked, LINK_NOT_MOVED
// when the window is full (the byte is queued all the same).
int16_t linkSendByte(uint16_t value);
// LINK_MOVED when a received byte was taken into `destination`; LINK_NOT_MOVED when RxRing is
// empty (unchanged).
int16_t linkReceiveByte(uint8_t& destination);
// Bytes pending in TxRing: 0 when it has drained.
uint16_t linkTxPending();
// Received bytes dropped because RxRing was full.
uint16_t linkRxDropped();
// The UART interrupt service: serves every pending condition, then sends one end of
// interrupt.
void linkIsr();

// 1 from the first image stream on: received 0x11 and 0x13 are flow control, not data.
inline Shared<uint8_t>& honourPeerFlowControl = Queues.honourPeerFlowControl;

// Tick timers: 16-bit countdowns decremented once per timer tick while the link is open.
struct TickTimersRecord {
    Shared<uint16_t> ticksTimeout{0};
    Shared<uint16_t> ticksDelay{0};
    Shared<uint16_t> ticksIdle{0};
};

// The ticks' run state, one record with its load-time values (every countdown expired, no
// vector to chain to); ticksReset puts a fresh one in place.
struct TicksState {
    TickTimersRecord timers;
    InterruptHandler savedTickVector = nullptr;
};
extern TicksState Ticks;

inline TickTimersRecord& TickTimers = Ticks.timers;

// The timer-tick hook installed on vector 0x1C by linkOpen.
void tickHook();

// Keyboard lock: every key taken from the keyboard controller and thrown away.
// keyboardLock installs keyboardIsr on vector 0x09 (once; locking a locked keyboard does
// nothing); keyboardUnlock puts back the handler it found. Both leave the interrupt flag as
// found.
void keyboardLock();
void keyboardUnlock();
void keyboardIsr();

// Puts every value of the serial link back to its load-time state (between runs in tests).
void serialLinkReset();
