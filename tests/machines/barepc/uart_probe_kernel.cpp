// The entry point of the probe kernel: the UART probe as the program.
#include "runcontrol/rundriver.h"
#include "uart_probe.h"

int fwxMain(int argc, char** argv) {
    return uartProbe(argc, argv);
}
