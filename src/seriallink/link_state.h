// State of the serial link shared between its own files (and visible to its tests): the
// transmitter flags, the vector the tick hook chains to, the PC's fixed ports, and the reset
// procedure of each file.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/shared.h"

// 1 while a byte written to THR waits for its transmitter-empty interrupt.
extern Shared<uint8_t> txBusy;
// 1 from a served XOFF to the next served XON.
extern Shared<uint8_t> peerPaused;

// The timer-tick handler that linkOpen found on vector 0x1C; tickHook passes each tick on to it.
extern InterruptHandler savedTickVector;

// The master 8259 and the keyboard controller, at their fixed PC addresses.
inline constexpr uint16_t kPicCommandPort = 0x20;
inline constexpr uint16_t kPicMaskPort = 0x21;
inline constexpr uint8_t kNonSpecificEoi = 0x20;
inline constexpr uint8_t kFirstIrqVector = 0x08;
inline constexpr uint8_t kTimerTickVector = 0x1C;
inline constexpr uint8_t kKeyboardVector = 0x09;
inline constexpr uint16_t kKeyboardDataPort = 0x60;
inline constexpr uint16_t kKeyboardStatusPort = 0x64;
inline constexpr uint8_t kKeyboardOutputFull = 0x01;

void queuesReset();
void uartDriverReset();
void ticksReset();
void keyboardLockReset();
