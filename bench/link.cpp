// Line utilisation while streaming: the foreground queues bytes under the send window and
// kicks the transmitter, as the image streamer does, to a peer that never pauses. Reported
// per rate: bytes queued, bytes on the wire, and how busy the line was from the first start
// bit to the last stop bit (100% is one character every 10 bit times).
#include "seriallink/link.h"

#include <benchmark/benchmark.h>

#include "support/link_rig.h"

namespace {

constexpr uint32_t kStreamBytes = 20'000;

void streamThroughLink(benchmark::State& state) {
    const auto divisor = static_cast<uint16_t>(state.range(0));
    double busy = 0;
    size_t onWire = 0;
    double virtualSeconds = 0;
    for (auto _ : state) {
        LinkRig rig(2, divisor);
        rig.run([&] {
            linkOpen();
            for (uint32_t i = 0; i < kStreamBytes; ++i) {
                const bool full = linkQueueByte(static_cast<uint8_t>(i));
                linkKick();
                while (full && linkTxPending() > kSendWindow) {
                    linkKick();
                }
            }
            rig.spinUntil([] { return linkTxPending() == 0; });
            rig.spinFor(pc::kPicosPerMilli * 2);
            linkClose();
        });
        const auto& wire = rig.wire();
        onWire = wire.size();
        const pc::Picos span = wire.back().character.end() - wire.front().character.start;
        pc::Picos sending = 0;
        for (const pc::WireRecord& r : wire) {
            sending += r.character.end() - r.character.start;
        }
        busy = 100.0 * static_cast<double>(sending) / static_cast<double>(span);
        virtualSeconds = static_cast<double>(span) / static_cast<double>(pc::kPicosPerSecond);
    }
    state.counters["rate"] = pc::bitRate(divisor);
    state.counters["queued"] = kStreamBytes;
    state.counters["on_wire"] = static_cast<double>(onWire);
    state.counters["busy_pct"] = busy;
    state.counters["virtual_s"] = virtualSeconds;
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
