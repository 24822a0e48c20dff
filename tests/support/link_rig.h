// A PC model with one serial port and a scripted peer on its line, and a way to run a test's
// body as the program on it, for tests of the UART, the line and the program's serial link.
//
//   LinkRig rig;                       // COM2 (0x2F8, IRQ 3), peer receiving at 57,600 bit/s
//   rig.run([&] { linkOpen(); ... });  // the body runs as the program, in virtual time
//
// Each run starts the serial link from its load-time state and sets LinkSettings to the rig's
// port.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "machines/pc/board.h"
#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "machines/pc/scripted_peer.h"
#include "platform/shared.h"
#include "platform/uart8250_registers.h"
#include "runrecords/records.h"
#include "seriallink/link.h"
#include "support/pc_rig.h"

namespace linkrig {

inline std::function<void()>& body() {
    static std::function<void()> b;
    return b;
}

inline int entry(int, char**) {
    body()();
    return 0;
}

// A foreground read with nothing else to do: the machine's clock may jump to the next event.
inline void idle() {
    static Shared<uint8_t> probe{0};
    probe.load();
}

}  // namespace linkrig

struct LinkRig {
    explicit LinkRig(uint8_t com = 2, uint16_t peerDivisor = 2)
        : machine(pcRig.machine()),
          board(machine),
          port(board.com(com)),
          peer(machine, *port.line, port.uart.get(), pc::lineSetting8N1(peerDivisor)) {
        port.line->keepWireLog(true);
        uint8_t irq = 0;
        pc::Board::comAddress(com, base, irq);
        settings = {com, irq, base, static_cast<int16_t>(1152 / peerDivisor),
                    static_cast<uint8_t>(peerDivisor)};
    }

    // Runs `program` as the program's entry point on the machine, from a reset serial link.
    // Returns the DOS exit code: 0, unless the program was ended by a break.
    int run(std::function<void()> program) {
        serialLinkReset();
        LinkSettings = settings;
        linkrig::body() = std::move(program);
        const int code = pcRig.run(linkrig::entry);
        linkrig::body() = nullptr;
        return code;
    }

    // In the program: lets time pass until `done` holds or `limit` has passed from now; true
    // when `done` came first.
    bool spinUntil(const std::function<bool()>& done, pc::Picos limit = 2 * pc::kPicosPerSecond) {
        const pc::Picos until = machine.now() + limit;
        // An event at the limit, so that the idle clock cannot jump past it.
        pc::EventTimer deadline(machine, [] {});
        deadline.arm(until);
        while (!done()) {
            if (machine.now() >= until) {
                return false;
            }
            linkrig::idle();
        }
        return true;
    }
    // In the program: lets `span` pass.
    void spinFor(pc::Picos span) {
        spinUntil([] { return false; }, span);
    }

    uint8_t in(uart::Register r) { return portRead(uart::port(base, r)); }
    void out(uart::Register r, uint8_t value) { portWrite(uart::port(base, r), value); }
    pc::Uart8250& uart() { return *port.uart; }
    const std::vector<pc::WireRecord>& wire() { return port.line->wireLog(); }

    pc::CapturedConsole& console() { return pcRig.console(); }

    PcRig pcRig;
    pc::Machine& machine;
    pc::Board board;
    pc::SerialPort& port;
    pc::ScriptedPeer peer;
    uint16_t base = 0;
    LinkSettingsRecord settings{};
};
