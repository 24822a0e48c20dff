// The UART driver: opening, re-clocking and closing the link, in the order the hardware needs.
#include "platform/platform.h"
#include "platform/uart8250_registers.h"
#include "runrecords/records.h"
#include "seriallink/link.h"
#include "seriallink/link_state.h"

namespace {

// The driver's run state: uartDriverReset puts a fresh one in place.
struct UartDriverState {
    InterruptHandler savedIrqVector = nullptr;
    // The line's bit of the 8259 mask as linkOpen found it: put back by linkClose, so that a
    // line that was open before (line 2 carries the second controller on AT machines) stays
    // open.
    uint8_t savedMaskBit = 0;
    bool linkIsOpen = false;
};
UartDriverState driver;

constexpr uint8_t kEnableReceiveAndTransmit =
    uart::ier::kReceivedData | uart::ier::kTransmitterEmpty;
constexpr uint8_t kFifosOff = 0x00;
constexpr uint8_t kModemControlOn = uart::mcr::kDtr | uart::mcr::kRts | uart::mcr::kOut2;

uint8_t irqLine() {
    return static_cast<uint8_t>(LinkSettings.irq & 7u);
}
uint8_t irqMaskBit() {
    return static_cast<uint8_t>(1u << irqLine());
}
uint8_t irqVector() {
    return static_cast<uint8_t>(pic::kVectorBase + irqLine());
}
uint16_t uartPort(uart::Register r) {
    return uart::port(LinkSettings.basePort, r);
}

// Loads the divisor latch; interrupts must be disabled, since linkIsr would take DLL for RBR
// or THR while DLAB is set.
void loadDivisorLatch() {
    const uint8_t lineControl = portRead(uartPort(uart::Register::LineControl));
    portWrite(uartPort(uart::Register::LineControl),
              static_cast<uint8_t>(lineControl | uart::lcr::kDlab));
    portWrite(uartPort(uart::Register::Data), LinkSettings.divisor);
    portWrite(uartPort(uart::Register::InterruptEnable), 0);
    portWrite(uartPort(uart::Register::LineControl), lineControl);
}

// The 8253 timer's counters and control port; the program never touches them, but the tick
// every wait counts comes from them.
constexpr uint16_t kTimerPorts[] = {0x40, 0x41, 0x42, 0x43};

}  // namespace

bool linkPortsClear() {
    for (uint8_t r = 0; r <= static_cast<uint8_t>(uart::Register::ModemStatus); ++r) {
        const uint16_t port = uartPort(static_cast<uart::Register>(r));
        bool system = port == pic::kCommandPort || port == pic::kMaskPort ||
                      port == keyboard_controller::kDataPort ||
                      port == keyboard_controller::kStatusPort;
        for (const uint16_t timerPort : kTimerPorts) {
            system = system || port == timerPort;
        }
        if (system) {
            return false;
        }
    }
    return true;
}

void linkOpen() {
    if (driver.linkIsOpen) {
        return;  // a second open would save our own handlers as the ones to put back
    }
    const uint8_t vector = irqVector();
    interruptsDisable();
    driver.savedIrqVector = vectorRead(vector);
    savedTickVector = vectorRead(vectors::kUserTick);
    vectorWrite(vectors::kUserTick, tickHook);
    vectorWrite(vector, linkIsr);

    // The handlers are in place before the UART is programmed and the line is unmasked last,
    // so no UART interrupt can come before linkIsr is there.
    portRead(uartPort(uart::Register::Data));  // drops a byte waiting in the UART
    portWrite(uartPort(uart::Register::InterruptEnable), kEnableReceiveAndTransmit);
    portRead(uartPort(uart::Register::InterruptEnable));
    portRead(uartPort(
        uart::Register::InterruptIdent));  // clears the transmitter-empty the IER write raised
    portWrite(uartPort(uart::Register::InterruptIdent), kFifosOff);
    loadDivisorLatch();
    portWrite(uartPort(uart::Register::LineControl), uart::lcr::k8N1);
    portWrite(uartPort(uart::Register::ModemControl), kModemControlOn);
    portRead(uartPort(uart::Register::ModemControl));
    portRead(uartPort(uart::Register::LineStatus));
    portRead(uartPort(uart::Register::ModemStatus));

    const uint8_t mask = portRead(pic::kMaskPort);
    driver.savedMaskBit = static_cast<uint8_t>(mask & irqMaskBit());
    portWrite(pic::kMaskPort, static_cast<uint8_t>(mask & ~irqMaskBit()));
    portWrite(pic::kCommandPort, pic::command::kNonSpecificEoi);
    driver.linkIsOpen = true;
    interruptsEnable();
}

void linkApplyDivisor() {
    const InterruptState state = interruptsSaveAndDisable();
    loadDivisorLatch();
    interruptsRestore(state);
}

void linkClose() {
    if (!driver.linkIsOpen) {
        return;  // nothing was saved: the vectors still hold what they held
    }
    interruptsDisable();
    vectorWrite(vectors::kUserTick, savedTickVector);
    vectorWrite(irqVector(), driver.savedIrqVector);
    const uint8_t mask = portRead(pic::kMaskPort);
    portWrite(pic::kMaskPort, static_cast<uint8_t>((mask & ~irqMaskBit()) | driver.savedMaskBit));
    portWrite(pic::kCommandPort, pic::command::kNonSpecificEoi);
    driver.linkIsOpen = false;
    interruptsEnable();
}

void uartDriverReset() {
    driver = UartDriverState{};
}
