// The entry point of a test kernel: the machine's screen of two values on framebuffers made of
// RAM, as firmware could name them. One of 8 bits a pixel with a palette, in low memory with a
// margin after it: only the palette's darkest and brightest entries are written, and nothing
// past its last byte (one line on standard output says so). Then one above 4 GiB (QEMU's PC
// with more than 4 GiB of memory), which the kernel cannot reach with paging off: the screen
// reaches it through paging, and what is written after that, and the line of the end, are
// drawn there, for QEMU's monitor to read once the machine has ended.
#include <cstdint>

#include "machines/barepc/cpu.h"
#include "machines/barepc/framebuffer_info.h"
#include "machines/barepc/machine.h"
#include "platform/platform.h"
#include "runcontrol/rundriver.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr uint32_t kLowFramebuffer = 0x01000000;  // 16 MiB, past the kernel
constexpr uint32_t kMargin = 4096;
constexpr uint8_t kUntouched = 0xAA;
// Grey, black and white: dark is entry 1, light entry 2; no pixel is entry 0.
const uint8_t kPalette[9] = {128, 128, 128, 0, 0, 0, 255, 255, 255};

barepc::FramebufferInfo screenOf(uint64_t address, uint8_t bitsPerPixel) {
    barepc::FramebufferInfo screen;
    screen.address = address;
    screen.pitch = kWidth * ((bitsPerPixel + 7u) / 8u);
    screen.width = kWidth;
    screen.height = kHeight;
    screen.bitsPerPixel = bitsPerPixel;
    return screen;
}

void freshScreen() {
    barepc::screenDrawWith(nullptr);
    barepc::screenInstall();
}

bool indexedScreenKeepsToItsValues() {
    auto* const bytes = reinterpret_cast<volatile uint8_t*>(kLowFramebuffer);
    const uint32_t size = kWidth * kHeight;
    for (uint32_t i = 0; i < size + kMargin; ++i) {
        bytes[i] = kUntouched;
    }
    barepc::FramebufferInfo screen = screenOf(kLowFramebuffer, 8);
    screen.kind = barepc::ScreenKind::Undrawable;
    screen.type = 0;
    screen.paletteAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kPalette));
    screen.paletteSize = 3;
    freshScreen();
    barepc::plainScreenInstall(screen, bytes);
    screenWriteString("fwx-pc: on 8 bits a pixel");
    screenSetCursor(80, 25);
    screenWriteString("#");
    bool lit = false;
    for (uint32_t i = 0; i < size; ++i) {
        if (bytes[i] != 1 && bytes[i] != 2) {
            return false;
        }
        lit = lit || bytes[i] == 2;
    }
    for (uint32_t i = size; i < size + kMargin; ++i) {
        if (bytes[i] != kUntouched) {
            return false;
        }
    }
    return lit;
}

}  // namespace

int fwxMain(int /*argc*/, char** /*argv*/) {
    barepc::cli();
    stdoutLine(indexedScreenKeepsToItsValues() ? "8 bits: two values, nothing past the end"
                                               : "8 bits: other values, or past the end");
    barepc::FramebufferInfo screen = screenOf(0x100000000, 32);
    screen.kind = barepc::ScreenKind::Unreachable;
    screen.type = 1;
    screen.red = {16, 8};
    screen.green = {8, 8};
    screen.blue = {0, 8};
    freshScreen();
    barepc::farScreenInstall(screen);
    stdoutLine("drawn above 4 GiB");
    return 0;
}
