// A probe of the UART at 0x2F8 in loopback, through the platform interface only: it reports,
// one "name value" line each, what the registers read after each step. The same probe runs on
// the PC model and on the bare PC in QEMU, so that the two UARTs can be compared.
#pragma once

int uartProbe(int argc, char** argv);
