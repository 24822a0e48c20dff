// Line utilisation while streaming: the foreground queues bytes under the send window and
// kicks the transmitter, as the image streamer does, to a peer that never pauses. Reported
// per rate: bytes queued, bytes on the wire, and how busy the line was from the first start
// bit to the last stop bit (100% is one character every 10 bit times).
#include "seriallink/link.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "machines/pc/board.h"
#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "machines/pc/scripted_peer.h"
#include "platform/uart8250_registers.h"
#include "runrecords/records.h"

namespace {

constexpr uint32_t kStreamBytes = 20'000;

// COM2 with a peer that takes every byte at the link's rate.
struct Streaming {
    explicit Streaming(uint16_t divisor)
        : machine(pc::MachineConfig{}, std::make_unique<pc::CapturedConsole>()),
          board(machine),
          port(board.com(2)),
          peer(machine, *port.line, port.uart.get(), pc::lineSetting8N1(divisor)) {
        port.line->keepWireLog(true);
    }
    pc::Machine machine;
    pc::Board board;
    pc::SerialPort& port;
    pc::ScriptedPeer peer;
};

int streamEntry(int, char**) {
    linkOpen();
    for (uint32_t i = 0; i < kStreamBytes; ++i) {
        const bool full = linkQueueByte(static_cast<uint8_t>(i));
        linkKick();
        while (full && linkTxPending() > kSendWindow) {
            linkKick();
        }
    }
    // The last byte is on its way once it has left TXRing; the line is done when TEMT is set.
    while (linkTxPending() != 0 || (portRead(uart::port(0x2F8, uart::Register::LineStatus)) &
                                    uart::lsr::kTransmitterEmpty) == 0) {
    }
    linkClose();
    return 0;
}

void streamThroughLink(benchmark::State& state) {
    const auto divisor = static_cast<uint8_t>(state.range(0));
    double busy = 0;
    double onWire = 0;
    double virtualSeconds = 0;
    double idleMicros = 0;
    for (auto _ : state) {
        Streaming rig(divisor);
        serialLinkReset();
        LinkSettings = {2, 3, 0x2F8, static_cast<int16_t>(1152 / divisor), divisor};
        rig.machine.run(streamEntry, {"fwx"});
        const auto& wire = rig.port.line->wireLog();
        const pc::Picos span = wire.back().character.end() - wire.front().character.start;
        pc::Picos sending = 0;
        for (const pc::WireRecord& r : wire) {
            sending += r.character.end() - r.character.start;
        }
        onWire = static_cast<double>(wire.size());
        busy = 100.0 * static_cast<double>(sending) / static_cast<double>(span);
        virtualSeconds = static_cast<double>(span) / static_cast<double>(pc::kPicosPerSecond);
        idleMicros = static_cast<double>(span - sending) / static_cast<double>(pc::kPicosPerMicro);
    }
    state.counters["rate"] = pc::bitRate(divisor);
    state.counters["queued"] = kStreamBytes;
    state.counters["on_wire"] = onWire;
    state.counters["busy_pct"] = busy;
    state.counters["virtual_s"] = virtualSeconds;
    state.counters["line_idle_us"] = idleMicros;
}

BENCHMARK(streamThroughLink)
    ->Arg(12)
    ->Arg(6)
    ->Arg(3)
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
