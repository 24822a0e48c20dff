// What a machine or a host may learn of a run before it starts the program: which UART the
// switches choose, whether the run goes on to a download, and whether the payload the program
// carries is the generated test image. The answers come from the program's own code, so that
// no host reads the switches by rules of its own.
#pragma once

#include <cstdint>

// Reads argv[1] to argv[argc - 1] as a run reads them (the option parser in the way that
// shows nothing; the scan stops at the first argument it does not accept) and stores in
// `basePort` and `irq` the base address and the IRQ of the UART the settings then name.
// Returns 1 when a run with these arguments goes on to the question and the download, 0 when
// it ends before: a refused switch, the usage text, the credits switch, or a damaged modem
// code. The program's records are put back to their load-time state.
int chosenUart(int argc, const char* const* argv, uint16_t& basePort, uint8_t& irq);

// 1 when the payload is the generated test image the build makes by default (a stand-in for
// modem firmware, which would leave a real modem without working code), 0 when it is a
// release given to the build or put in place by fwx-pack.
int carriesTestImage();
