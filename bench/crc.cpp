// The validation CRC over the whole embedded modem code, as every run computes it at start-up.
#include "images/crc.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ImageCrcOverTheModemCode(benchmark::State& state) {
    int64_t bytes = 0;
    for (uint8_t i = 0; i < kModemCodeBlocks; ++i) {
        bytes += ModemCodeImage.lengths[i];
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(imageCrc());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ImageCrcOverTheModemCode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
