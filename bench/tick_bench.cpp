// One control tick with the real stopwatch, and one hour of simulated time
// run deterministically (as corvelan-sim does without --realtime).
#include <benchmark/benchmark.h>

#include "control/loop.h"
#include "control/pid.h"
#include "core/random.h"
#include "simulator.h"

namespace {

using namespace corvelan;

// Arg: the plant's noise, %. stages and measNoise: the plant's shape.
void OneTick(benchmark::State& state, const PidOptions& options, int stages = 1, double measNoise = 0) {
    RandomSeed(1);
    ControlLoop loop;  // system clock: the real stopwatch and tick count
    loop.Setup();
    loop.CreatePlant();
    loop.CreateSetpointLimiter();
    loop.SetControllerOptions(options);
    loop.ApplyTuning(8, 20, 0.8, 400, 100);
    loop.Plant()->SetNoise(static_cast<double>(state.range(0)));
    loop.Plant()->SetStages(stages);
    loop.Plant()->SetMeasNoise(measNoise);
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

// The plain law: every option at its default.
void BM_OneTick(benchmark::State& state) { OneTick(state, PidOptions{}); }
BENCHMARK(BM_OneTick)->Arg(0)->Arg(10);

// Every option away from its default, back-calculation as the costlier
// anti-windup.
void BM_OneTickEveryOption(benchmark::State& state) {
    PidOptions options;
    options.DOn = DerivativeOn::Measurement;
    options.FilterMs = 50;
    options.SpWeight = 0.5;
    options.Windup = AntiWindup::BackCalculation;
    options.TrackingMs = 100;
    options.Bumpless = true;
    OneTick(state, options);
}
BENCHMARK(BM_OneTickEveryOption)->Arg(0)->Arg(10);

// The costliest plant: four stages and a Gaussian measurement noise (two more
// draws, a logarithm, a square root and a cosine per tick).
void BM_OneTickFourStagesMeasNoise(benchmark::State& state) { OneTick(state, PidOptions{}, 4, 1.0); }
BENCHMARK(BM_OneTickFourStagesMeasNoise)->Arg(0)->Arg(10);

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
