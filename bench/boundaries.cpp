// Boundaries per second of host time: a program that loads and stores a shared value in a
// tight loop on the PC model in virtual time, with the timer ticking underneath. A simulated
// download passes about ten million boundaries.
#include <benchmark/benchmark.h>

#include <memory>

#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "platform/shared.h"

namespace {

Shared<uint16_t> counter{0};
int64_t loops = 0;

int busyProgram(int, char**) {
    for (int64_t i = 0; i < loops; ++i) {
        counter.store(static_cast<uint16_t>(counter.load() + 1));
    }
    return 0;
}

void BM_BoundariesWithStores(benchmark::State& state) {
    loops = state.range(0);
    for (auto _ : state) {
        pc::Machine machine(pc::MachineConfig{}, std::make_unique<pc::CapturedConsole>());
        machine.run(busyProgram, {"FWX"});
    }
    state.SetItemsProcessed(state.iterations() * loops * 2);
}
BENCHMARK(BM_BoundariesWithStores)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

int idleProgram(int, char**) {
    for (int64_t i = 0; i < loops; ++i) {
        (void)counter.load();
    }
    return 0;
}

void BM_IdleBoundaries(benchmark::State& state) {
    loops = state.range(0);
    for (auto _ : state) {
        pc::Machine machine(pc::MachineConfig{}, std::make_unique<pc::CapturedConsole>());
        machine.run(idleProgram, {"FWX"});
    }
    state.SetItemsProcessed(state.iterations() * loops);
}
BENCHMARK(BM_IdleBoundaries)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
