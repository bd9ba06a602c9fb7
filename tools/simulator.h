#pragma once
// The headless simulator: the same ControlLoop the window runs, stepped
// directly on a simulated clock (deterministic) or on the real timer.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "control/loop.h"
#include "core/clock.h"
#include "core/hrtimer.h"
#include "sim_options.h"

namespace corvelan::sim {

struct SimRow {
    std::uint64_t tick = 0;
    double sp = 0, pv = 0, out = 0, p = 0, i = 0, d = 0;
    int trend = 0;
    std::uint32_t periodMs = 0;
};

class Simulator final : private TickSink {
public:
    explicit Simulator(const SimOptions& options);

    // Runs every tick; rows go to sink (called on the calling thread, in order).
    // Deterministic: no sleeping, simulated time.
    template <typename RowFn>
    void RunDeterministic(RowFn&& sink);

    // Runs on the real periodic timer; returns the rows after the run and
    // fills stats with the timer's figures.
    std::vector<SimRow> RunRealtime(TimerStats& stats);

    // Runs the relay experiment from the first tick until it ends (done or
    // given up); deterministic, as RunDeterministic. Returns its final state.
    RelaySnapshot RunRelay();

    std::uint64_t Ticks() const noexcept { return ticks_; }
    ControlLoop& Loop() noexcept { return loop_; }

private:
    struct PendingEvent {
        std::uint64_t tick;
        SimEvent event;
    };

    void PostLoopTick(int trend) noexcept override { lastTrend_.store(trend, std::memory_order_relaxed); }
    void ApplyEvents(std::uint64_t tick) noexcept;
    SimRow Row(std::uint64_t tick) noexcept;
    static void RealtimeTick(void* user) noexcept;

    SimOptions options_;
    ManualClock manual_;
    ClockSource manualSource_;
    ControlLoop loop_;
    std::uint64_t ticks_ = 0;
    std::vector<PendingEvent> events_;  // sorted by tick, stable
    std::size_t nextEvent_ = 0;
    std::atomic<int> lastTrend_{0};

    // Realtime run state: touched by the timer thread during the run.
    std::uint64_t rtTick_ = 0;
    std::vector<SimRow> rtRows_;
    std::atomic<bool> rtDone_{false};
};

template <typename RowFn>
void Simulator::RunDeterministic(RowFn&& sink) {
    loop_.ResetRateStatistics();
    loop_.HRTimer.IsStarted = true;  // stepped directly, no timer
    loop_.Running = true;
    const std::uint64_t every = options_.every;
    std::uint64_t sinceRow = 0;  // a countdown: a 64-bit modulo per tick costs more than the tick's arithmetic
    for (std::uint64_t k = 1; k <= ticks_; ++k) {
        ApplyEvents(k);
        manual_.AdvanceMs(loop_.HRTimer.Interval);
        loop_.LoopTimerCallback();
        if (++sinceRow == every) {
            sinceRow = 0;
            sink(Row(k));
        }
    }
    loop_.Running = false;
    loop_.HRTimer.IsStarted = false;
}

// The CSV header and one row as corvelan-sim prints them.
const char* CsvHeader() noexcept;
void AppendCsvRow(std::string& out, const SimRow& row, std::uint32_t intervalMs);

// The relay run's header and its one row: ku,pu_ms,ku_df,cycles,amplitude.
const char* RelayCsvHeader() noexcept;
void AppendRelayRow(std::string& out, const RelaySnapshot& relay);

}  // namespace corvelan::sim
