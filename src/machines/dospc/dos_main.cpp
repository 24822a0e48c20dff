// The DOS PC's start, entered from the real-mode start in protected mode with the gate: the
// command tail of the program segment prefix becomes the program's arguments, the devices are
// taken over as the bare PC sets them (the 8259 pair left on DOS's vectors), the keys waiting
// in the BIOS's buffer become the program's first keys, and the program runs; its exit code
// ends the machine.
#include <cstdint>

#include "machines/barepc/bios_data_area.h"
#include "machines/barepc/command_line.h"
#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"
#include "machines/dospc/dos_gate.h"
#include "machines/dospc/dos_machine.h"
#include "runcontrol/host_queries.h"
#include "runcontrol/rundriver.h"

namespace barepc {
void runStaticConstructors();
}

namespace dospc {

namespace {

constexpr uint8_t kBadHostSetting = 64;
constexpr uint32_t kCommandTail = 0x80;         // in the PSP: its length, then the text up to a CR
constexpr uint32_t kEnvironmentSegment = 0x2C;  // in the PSP: the segment of the environment
// What an environment block can hold: 32 KiB of NAME=VALUE strings.
constexpr uint32_t kEnvironmentLimit = 0x8000;
constexpr char kProgramName[] = "FWX";

barepc::CommandLine commandLine;
char line[barepc::kCommandLineLimit];

void say(const char* text) {
    barepc::standardOutputWrite(text, static_cast<uint32_t>(__builtin_strlen(text)));
}

// The program's words from the command tail, after its name: every word of the longest tail
// DOS passes (126 characters). A word of the machine's own that it does not know ends the run
// with 64.
void takeCommandLine(uint16_t psp) {
    const auto* tail = reinterpret_cast<const uint8_t*>(uint32_t{psp} * 16 + kCommandTail);
    uint32_t used = 0;
    for (const char c : kProgramName) {
        if (c != '\0') {
            line[used++] = c;
        }
    }
    line[used++] = ' ';
    const uint8_t length = tail[0];
    for (uint32_t i = 0; i < length && tail[1 + i] != '\r' && used + 1 < sizeof line; ++i) {
        line[used++] = static_cast<char>(tail[1 + i]);
    }
    line[used] = '\0';
    switch (barepc::splitCommandLine(line, commandLine)) {
        case barepc::CommandLineResult::Ok:
            return;
        case barepc::CommandLineResult::TooLong:
            say("FWX: the command line is too long\n");
            break;
        case barepc::CommandLineResult::UnknownMachineWord:
            say("FWX: unknown word ");
            say(commandLine.badWord);
            say("\n");
            break;
    }
    barepc::machineEnd(kBadHostSetting);
}

// Whether DOS's environment of this program (the block whose segment the PSP holds: strings
// NAME=VALUE, each ending in a NUL, an empty one after the last) has `name` set to `value`.
bool environmentHas(uint16_t psp, const char* name, const char* value) {
    const uint16_t segment =
        *reinterpret_cast<const uint16_t*>(uint32_t{psp} * 16 + kEnvironmentSegment);
    if (segment == 0) {
        return false;
    }
    const auto* block = reinterpret_cast<const char*>(uint32_t{segment} * 16);
    uint32_t at = 0;
    while (at < kEnvironmentLimit && block[at] != '\0') {
        const char* entry = block + at;
        uint32_t i = 0;
        while (name[i] != '\0' && entry[i] == name[i]) {
            ++i;
        }
        if (name[i] == '\0' && entry[i] == '=') {
            const char* set = entry + i + 1;
            uint32_t j = 0;
            while (value[j] != '\0' && set[j] == value[j]) {
                ++j;
            }
            if (value[j] == '\0' && set[j] == '\0') {
                return true;
            }
        }
        while (at < kEnvironmentLimit && block[at] != '\0') {
            ++at;
        }
        ++at;
    }
    return false;
}

// The build's test image never reaches a real modem unless SET FWX_ALLOW_TEST_IMAGE=1 says so:
// a run that would download ends before the program, and its UART, are started.
void refuseTestImage(uint16_t psp) {
    uint16_t base = 0;
    uint8_t irq = 0;
    if (chosenUart(commandLine.argc, commandLine.argv, base, irq) == 0 || carriesTestImage() == 0 ||
        environmentHas(psp, "FWX_ALLOW_TEST_IMAGE", "1")) {
        return;
    }
    say("FWX: this FWX.EXE carries a test image, not modem firmware: carry your firmware with "
        "fwx-pack, or build with FWX_LOADER_HEX and FWX_MODEM_CODE_HEX (SET "
        "FWX_ALLOW_TEST_IMAGE=1 allows a test modem)\n");
    barepc::machineEnd(barepc::kTestImageRefused);
}

// Keys typed before the program started wait in the BIOS's buffer: keyboardInstall took them
// as the program's first keys, so they are not DOS's after the run.
void emptyBiosKeyBuffer() {
    namespace bda = barepc::bios_data;
    bda::at<uint16_t>(bda::kKeyHead) = bda::at<uint16_t>(bda::kKeyTail);
}

}  // namespace

}  // namespace dospc

extern "C" [[noreturn]] void dosMain(dospc::DosGate* gate) {
    using namespace dospc;
    namespace bda = barepc::bios_data;
    barepc::runStaticConstructors();
    dosGateInstall(gate);
    barepc::screenAdopt(static_cast<uint8_t>(bda::at<uint8_t>(bda::kCursorPage0) + 1),
                        static_cast<uint8_t>(bda::at<uint8_t>(bda::kCursorPage0 + 1) + 1));
    standardOutputInstall();
    takeCommandLine(gate->psp);
    refuseTestImage(gate->psp);
    barepc::interruptsInstall();
    barepc::picSetBiosMasks();
    barepc::timerInstall();
    barepc::keyboardInstall();
    emptyBiosKeyBuffer();
    barepc::sti();
    const int code = fwxMain(commandLine.argc, commandLine.argv);
    barepc::machineEnd(static_cast<uint8_t>(code & 0xFF));
}
