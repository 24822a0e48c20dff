// State of the serial link shared between its own files (and visible to its tests): the
// transmitter flags, the vector the tick hook chains to, and the reset procedure of each file.
// The PC's fixed ports and vectors are named in platform/pc_hardware.h.
#pragma once

#include <cstdint>

#include "platform/pc_hardware.h"
#include "platform/platform.h"
#include "platform/shared.h"

// 1 while a byte written to THR waits for its transmitter-empty interrupt.
extern Shared<uint8_t> txBusy;
// 1 from a served XOFF to the next served XON.
extern Shared<uint8_t> peerPaused;

// The timer-tick handler that linkOpen found on vector 0x1C; tickHook passes each tick on to it.
extern InterruptHandler savedTickVector;

void queuesReset();
void uartDriverReset();
void ticksReset();
void keyboardLockReset();
