// State of the serial link shared between its own files (and visible to its tests): the
// transmitter flags, the vector the tick hook chains to, and the reset procedure of each file,
// which puts a fresh record of that file's run state in place.
// The PC's fixed ports and vectors are named in platform/pc_hardware.h.
#pragma once

#include <cstdint>

#include "platform/pc_hardware.h"
#include "platform/platform.h"
#include "platform/shared.h"
#include "seriallink/link.h"

// 1 while a byte written to THR waits for its transmitter-empty interrupt.
inline Shared<uint8_t>& txBusy = Queues.txBusy;
// 1 from a served XOFF to the next served XON.
inline Shared<uint8_t>& peerPaused = Queues.peerPaused;

// The timer-tick handler that linkOpen found on vector 0x1C; tickHook passes each tick on to it.
inline InterruptHandler& savedTickVector = Ticks.savedTickVector;

void queuesReset();
void uartDriverReset();
void ticksReset();
void keyboardLockReset();
