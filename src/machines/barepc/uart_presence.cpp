// Before the program starts, the bare PC looks for a UART at the base address the switches
// choose, as the Linux host looks for the device of the chosen port: a board that is not
// there is said on the screen, so that the operator can still answer N. The look reads and
// writes only the line control and scratch registers and puts both back: DTR stays low and
// nothing is sent. The program's own behaviour is unchanged.
#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"
#include "machines/firmware/format.h"
#include "platform/pc_hardware.h"
#include "platform/uart8250_registers.h"

namespace barepc {

namespace {

constexpr uint16_t kDefaultBase = serial_boards::kComPorts[1].base;  // COM2

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The value of hex digits, or -1 when `text` holds none or something else.
int32_t hexValue(const char* text) {
    int32_t value = 0;
    int digits = 0;
    for (; *text != '\0'; ++text, ++digits) {
        const char c = lower(*text);
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0 || digits == 4) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return digits == 0 ? -1 : value;
}

}  // namespace

uint16_t chosenUartBase(int argc, char** argv) {
    uint16_t base = kDefaultBase;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] != '/' || word[1] == '\0' || word[2] != '=') {
            continue;
        }
        if (lower(word[1]) == 'c' && word[3] >= '1' && word[3] <= '4' && word[4] == '\0') {
            base = serial_boards::kComPorts[word[3] - '1'].base;
        } else if (lower(word[1]) == 'a') {
            const int32_t value = hexValue(word + 3);
            if (value > 0) {
                base = static_cast<uint16_t>(value);
            }
        }
    }
    return base;
}

uint8_t chosenUartIrq(int argc, char** argv) {
    uint8_t irq = serial_boards::kComPorts[1].irq;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] != '/' || word[1] == '\0' || word[2] != '=') {
            continue;
        }
        if (lower(word[1]) == 'c' && word[3] >= '1' && word[3] <= '4') {
            irq = serial_boards::kComPorts[word[3] - '1'].irq;
        } else if (lower(word[1]) == 'i' &&
                   (word[3] == '2' || word[3] == '3' || word[3] == '4' || word[3] == '5' ||
                    word[3] == '7')) {
            irq = static_cast<uint8_t>(word[3] - '0');
        }
    }
    return irq;
}

namespace {

// Whether `port` keeps what is written to it, as a register does and an empty bus does not.
bool keeps(uint16_t port, uint8_t value) {
    outb(port, value);
    return inb(port) == value;
}

bool uartAt(uint16_t base) {
    const uint16_t lcrPort = uart::port(base, uart::Register::LineControl);
    const uint16_t scratchPort = uart::port(base, uart::Register::Scratch);
    const uint8_t lcr = inb(lcrPort);
    const uint8_t scratch = inb(scratchPort);
    // Two line settings without the divisor latch bit, each read back as written: 8N1, and
    // seven data bits with even parity and two stop bits.
    constexpr uint8_t kOtherSetting =
        0x02 | uart::lcr::kTwoStopBits | uart::lcr::kParityEnable | uart::lcr::kEvenParity;
    const bool present = keeps(lcrPort, uart::lcr::k8N1) && keeps(lcrPort, kOtherSetting);
    outb(lcrPort, lcr);
    // The first 8250 has no scratch register: it is put back, never required.
    outb(scratchPort, scratch);
    return present;
}

}  // namespace

void noticeMissingUart(int argc, char** argv) {
    const uint16_t base = chosenUartBase(argc, argv);
    if (uartAt(base)) {
        return;
    }
    char text[80];
    firmware::formatText(text, sizeof text,
                         "fwx-pc: no UART at %X; the download will find no modem",
                         static_cast<unsigned>(base));
    screenNotice(25, text);
}

}  // namespace barepc
