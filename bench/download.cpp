// Whole two-stage downloads against the simulated modem in virtual time: host time per run and
// how many characters the run puts on the wire (bench/instructions_per_character.sh counts the
// host's instructions per character), run as fwx runs, with no wire log; and, from runs that
// keep the log, how busy the line is while each image streams to a modem that never pauses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "machines/pc/board.h"
#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "modem/line_modem.h"
#include "runcontrol/rundriver.h"

namespace {

struct Run {
    int exitCode = -1;
    size_t characters = 0;           // on the wire, both ways
    std::vector<double> streamBusy;  // per stream, the share of its span the line carried data
};

// With `watchLine`, the line keeps its wire log and the run measures how busy the streams keep
// it.
Run download(int32_t rate, bool watchLine) {
    pc::MachineConfig config;
    config.clock = pc::ClockMode::Virtual;
    pc::Machine machine(config, std::make_unique<pc::CapturedConsole>());
    pc::Board board(machine);
    pc::SerialPort& port = board.com(2);
    port.line->keepWireLog(watchLine);
    modem::Settings settings;  // its flash outruns every line rate
    modem::LineModem modem(machine, *port.line, settings, modem::embeddedLoader(),
                           modem::embeddedModemCode());
    pc::Board::wire(port, &modem);

    Run run;
    run.exitCode = machine.run(fwxMain, {"FWX", "/q", "/b=" + std::to_string(rate)});
    run.characters = static_cast<size_t>(port.line->characters());
    if (!watchLine) {
        return run;
    }

    // The streams are the two longest runs of characters from the PC with no gap between them
    // longer than a millisecond.
    struct Span {
        pc::Picos start = 0, end = 0, busy = 0;
        size_t count = 0;
    };
    std::vector<Span> spans;
    for (const pc::WireRecord& r : port.line->wireLog()) {
        if (r.direction != pc::WireRecord::Direction::FromPc) {
            continue;
        }
        const pc::LineCharacter& c = r.character;
        if (spans.empty() || c.start - spans.back().end > pc::kPicosPerMilli) {
            spans.push_back({c.start, c.start, 0, 0});
        }
        spans.back().end = c.end();
        spans.back().busy += c.end() - c.start;
        ++spans.back().count;
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.count > b.count; });
    for (size_t i = 0; i < 2 && i < spans.size(); ++i) {
        run.streamBusy.push_back(static_cast<double>(spans[i].busy) /
                                 static_cast<double>(spans[i].end - spans[i].start));
    }
    return run;
}

void BM_FullDownloadVirtualTime(benchmark::State& state) {
    const auto rate = static_cast<int32_t>(state.range(0));
    Run last;
    for (auto _ : state) {
        last = download(rate, false);
    }
    if (last.exitCode != 0) {
        state.SkipWithError("the download did not succeed");
        return;
    }
    // What bench/instructions_per_character.sh divides the instructions of a run by.
    state.counters["characters"] = static_cast<double>(last.characters);
}

void BM_FullDownloadLineBusy(benchmark::State& state) {
    const auto rate = static_cast<int32_t>(state.range(0));
    Run last;
    for (auto _ : state) {
        last = download(rate, true);
    }
    if (last.exitCode != 0 || last.streamBusy.size() != 2) {
        state.SkipWithError("the download did not succeed");
        return;
    }
    state.counters["modem_code_busy_pct"] = 100.0 * last.streamBusy[0];
    state.counters["loader_busy_pct"] = 100.0 * last.streamBusy[1];
    state.counters["characters"] = static_cast<double>(last.characters);
}

BENCHMARK(BM_FullDownloadVirtualTime)
    ->Arg(9600)
    ->Arg(19200)
    ->Arg(38400)
    ->Arg(57600)
    ->Arg(115200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullDownloadLineBusy)->Arg(9600)->Arg(115200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
