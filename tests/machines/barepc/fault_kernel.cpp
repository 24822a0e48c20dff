// The entry point of a test kernel: the bare PC's machine with a program that says where it
// is and then executes an invalid instruction, so that the machine's exception path runs.
#include "platform/platform.h"
#include "runcontrol/rundriver.h"

int fwxMain(int /*argc*/, char** /*argv*/) {
    stdoutLine("before the fault");
    asm volatile("ud2");
    stdoutLine("after the fault");
    return 0;
}
