// The DOS PC: the program's platform on a PC under DOS, as the bare PC gives it (the same
// IDT dispatcher, BIOS handlers, key buffer, break rules, text screen and timer), with what
// differs here: the 8259 pair stays on DOS's vectors, standard output and text files go
// through DOS, and the end puts the PC back as DOS had it and returns to DOS with the exit
// code. The machine's inside, shared by its files; the program sees only platform/platform.h.
#pragma once

#include <cstdint>

namespace dospc {

// Standard output: finds out once whether handle 1 is the console (then it is drawn on the
// screen, unbuffered, as on the bare PC) or a file or device (then it goes to DOS in blocks).
void standardOutputInstall();
// Writes what is buffered for DOS.
void standardOutputFlush();

// What the end of the run puts back: the 8259 masks and the timer as DOS had them, the
// cursor where the program left it, DOS's clock forward by the ticks the program took.
void devicesHandBack();

}  // namespace dospc
