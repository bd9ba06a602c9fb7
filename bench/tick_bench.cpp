// One control tick with the real stopwatch, and one hour of simulated time
// run deterministically (as corvelan-sim does without --realtime).
#include <benchmark/benchmark.h>

#include "control/loop.h"
#include "core/random.h"
#include "simulator.h"

namespace {

using namespace corvelan;

void BM_OneTick(benchmark::State& state) {
    RandomSeed(1);
    ControlLoop loop;  // system clock: the real stopwatch and tick count
    loop.Setup();
    loop.CreatePlant();
    loop.CreateSetpointLimiter();
    loop.ApplyTuning(8, 20, 0.8, 400, 100);
    loop.Plant()->SetNoise(static_cast<double>(state.range(0)));
    loop.SetpointLimiter()->SetLevel(50);
    loop.ResetRateStatistics();
    loop.HRTimer.IsStarted = true;
    loop.Running = true;
    for (auto _ : state) {
        loop.LoopTimerCallback();
    }
    benchmark::DoNotOptimize(loop.ReadDisplay());
    loop.HRTimer.IsStarted = false;
}
BENCHMARK(BM_OneTick)->Arg(0)->Arg(10);

// Arg: rows taken, every N ticks (1: a row per tick as corvelan-sim prints;
// 360000: the loop alone).
void BM_OneHourDeterministic(benchmark::State& state) {
    sim::SimOptions options;
    options.seconds = 3600;
    options.noise = 1;
    options.every = static_cast<std::uint64_t>(state.range(0));
    double last = 0;
    for (auto _ : state) {
        sim::Simulator simulator(options);
        simulator.RunDeterministic([&](const sim::SimRow& row) { last = row.pv; });
        benchmark::DoNotOptimize(last);
    }
    // Simulated seconds per wall-clock second.
    state.counters["realtime_factor"] =
        benchmark::Counter(3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ticks"] = 360000;
}
BENCHMARK(BM_OneHourDeterministic)->Arg(1)->Arg(360000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
