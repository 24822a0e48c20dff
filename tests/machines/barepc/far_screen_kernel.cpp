// The entry point of a test kernel: a framebuffer above 4 GiB, of RAM there (QEMU's PC with
// more than 4 GiB of memory), as firmware names one that the kernel cannot reach with paging
// off. The machine's screen for such a framebuffer reaches it through paging; what is written
// after that, and the line of the end, are drawn there in two values, for QEMU's monitor to
// read once the machine has ended.
#include <cstdint>

#include "machines/barepc/cpu.h"
#include "machines/barepc/framebuffer_info.h"
#include "machines/barepc/machine.h"
#include "platform/platform.h"
#include "runcontrol/rundriver.h"

int fwxMain(int /*argc*/, char** /*argv*/) {
    barepc::FramebufferInfo screen;
    screen.kind = barepc::ScreenKind::Unreachable;
    screen.address = 0x100000000;
    screen.pitch = 640 * 4;
    screen.width = 640;
    screen.height = 480;
    screen.bitsPerPixel = 32;
    screen.type = 1;
    screen.red = {16, 8};
    screen.green = {8, 8};
    screen.blue = {0, 8};
    barepc::cli();
    barepc::screenDrawWith(nullptr);
    barepc::screenInstall();
    barepc::farScreenInstall(screen);
    stdoutLine("drawn above 4 GiB");
    return 0;
}
