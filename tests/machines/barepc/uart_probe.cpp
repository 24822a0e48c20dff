/*
 * Drives the UART in loopback through a fixed series of steps and prints register values after
 * them. Interrupts are polled through the identification register, not handled. The order of reads
 * matters throughout, because reading a status, identification or data register can clear what the
 * next read would show. Waits are bounded, so a UART that never answers yields different output
 * and not a hang.
 */
#include "uart_probe.h"

#include <cstdint>

#include "platform/platform.h"
#include "platform/uart8250_registers.h"

namespace {

constexpr uint16_t kBase = 0x2F8;
constexpr uint32_t kPatience = 200000;  // register reads before a wait gives up

uint8_t in(uart::Register r) {
    return portRead(uart::port(kBase, r));
}

void out(uart::Register r, uint8_t value) {
    portWrite(uart::port(kBase, r), value);
}

void say(const char* name, uint8_t value) {
    stdoutFormat("%s %02X\n", name, value);
}

// Reads LSR until `bits` are all set; returns the last value read.
uint8_t waitFor(uint8_t bits) {
    uint8_t lsr = 0;
    for (uint32_t i = 0; i < kPatience; ++i) {
        lsr = in(uart::Register::LineStatus);
        if ((lsr & bits) == bits) {
            break;
        }
    }
    // After a timeout this is the incomplete status, which shows in the output where the caller
    // prints it.
    return lsr;
}

// Lets more than a character time pass without reading LSR, IIR or RBR.
void spin() {
    // Reading the scratch register passes time without changing any state that the probe reports.
    for (uint32_t i = 0; i < kPatience / 4; ++i) {
        static_cast<void>(in(uart::Register::Scratch));
    }
}

}  // namespace

int uartProbe(int /*argc*/, char** /*argv*/) {
    using uart::Register;
    interruptsDisable();
    // With DLAB set, the data and interrupt enable addresses reach the divisor's low and high
    // bytes. Divisor 1 is the fastest rate, 115200 on a PC.
    out(Register::LineControl, uart::lcr::kDlab | 0x03);
    out(Register::Data, 0x01);
    out(Register::InterruptEnable, 0x00);
    say("dll", in(Register::Data));
    say("dlm", in(Register::InterruptEnable));
    // Clears DLAB, so that the two addresses are data and interrupt enable again, and leaves 8
    // data bits, no parity and one stop bit.
    out(Register::LineControl, 0x03);
    out(Register::InterruptEnable, 0x00);
    out(Register::ModemControl, uart::mcr::kLoopback);
    // Bytes received earlier would spoil the idle readings.
    while ((in(Register::LineStatus)&uart::lsr::kDataReady) != 0) {
        static_cast<void>(in(Register::Data));
    }
    say("lsr-idle", in(Register::LineStatus));
    say("iir-idle", in(Register::InterruptIdent));

    // Enabling this interrupt while the transmitter is empty raises it at once. Reading the
    // identification clears it, hence two reads.
    out(Register::InterruptEnable, uart::ier::kTransmitterEmpty);
    say("iir-thre-enabled", in(Register::InterruptIdent));
    say("iir-after-read", in(Register::InterruptIdent));
    out(Register::InterruptEnable, 0x00);

    out(Register::Data, 'A');
    say("lsr-after-write", in(Register::LineStatus));
    say("lsr-received", waitFor(uart::lsr::kDataReady | uart::lsr::kTransmitterEmpty));
    out(Register::InterruptEnable, uart::ier::kReceivedData);
    say("iir-received", in(Register::InterruptIdent));
    say("rbr", in(Register::Data));
    say("lsr-after-rbr", in(Register::LineStatus));
    say("iir-after-rbr", in(Register::InterruptIdent));
    out(Register::InterruptEnable, 0x00);

    out(Register::Data, 'B');
    waitFor(uart::lsr::kDataReady | uart::lsr::kTransmitterEmpty);
    // B is still unread, so C arrives on top of it.
    out(Register::Data, 'C');
    // LSR is not read while 'C' arrives: the read clears an overrun.
    spin();
    say("lsr-second-byte", in(Register::LineStatus));
    say("rbr-second-byte", in(Register::Data));
    say("lsr-then", waitFor(uart::lsr::kTransmitterEmpty));
    say("rbr-then", in(Register::Data));

    out(Register::InterruptEnable, uart::ier::kTransmitterEmpty);
    say("iir-thre-pending", in(Register::InterruptIdent));
    out(Register::Data, 'D');
    spin();
    say("iir-thre-after-send", in(Register::InterruptIdent));
    // D is still unread, so both causes can be pending once E is sent. Received data ranks higher
    // and is reported first; reading the byte uncovers the transmitter's interrupt.
    out(Register::InterruptEnable, uart::ier::kTransmitterEmpty | uart::ier::kReceivedData);
    out(Register::Data, 'E');
    spin();
    say("iir-both-pending", in(Register::InterruptIdent));
    say("rbr-both", in(Register::Data));
    say("iir-after-rbr-both", in(Register::InterruptIdent));
    say("iir-after-that", in(Register::InterruptIdent));
    out(Register::InterruptEnable, 0x00);

    // In loopback the four modem control outputs come back as the four status inputs. The status
    // read also clears the change bits, so the second reading shows only the changes from dropping
    // them.
    out(Register::ModemControl, uart::mcr::kLoopback | 0x0F);
    say("msr-loop-all", in(Register::ModemStatus));
    out(Register::ModemControl, uart::mcr::kLoopback);
    say("msr-loop-none", in(Register::ModemStatus));
    out(Register::Scratch, 0xA5);
    say("scratch", in(Register::Scratch));
    // Ends loopback with all modem control outputs off.
    out(Register::ModemControl, 0x00);
    return 0;
}
