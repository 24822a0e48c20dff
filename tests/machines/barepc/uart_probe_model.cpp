// Runs the UART probe on the PC model, with a board at COM2 and nothing on its line, and
// writes what the probe wrote to standard output.
#include <cstdio>

#include "machines/pc/board.h"
#include "support/pc_rig.h"
#include "uart_probe.h"

int main() {
    PcRig rig;
    pc::Board board(rig.machine());
    board.com(2);
    rig.run(uartProbe);
    std::fwrite(rig.stdoutBytes().data(), 1, rig.stdoutBytes().size(), stdout);
    return 0;
}
