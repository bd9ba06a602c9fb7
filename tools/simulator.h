#pragma once
// The headless simulator: the same ControlLoop the window runs, stepped
// directly on a simulated clock (deterministic) or on the real timer, with
// its schedule played and measured by the window's own RunPlayer.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/frequency.h"
#include "analysis/identify.h"
#include "analysis/step_metrics.h"
#include "control/loop.h"
#include "core/clock.h"
#include "core/hrtimer.h"
#include "run/linearloop.h"
#include "run/player.h"
#include "run/schedule.h"
#include "run/stepping.h"
#include "run/steprecorder.h"
#include "sim_options.h"

namespace corvelan::sim {

struct SimRow {
    std::uint64_t tick = 0;
    double sp = 0, pv = 0, out = 0, p = 0, i = 0, d = 0;
    int trend = 0;
    std::uint32_t periodMs = 0;
};

using run::TickPacer;

class Simulator final : private TickSink {
public:
    explicit Simulator(const SimOptions& options);

    // The deterministic runs wait on pacer before each tick; nullptr (the
    // default) runs them without waiting.
    void SetPacer(TickPacer* pacer) noexcept { pacer_ = pacer; }

    // Runs every tick; rows go to sink (called on the calling thread, in order).
    // Deterministic: no sleeping, simulated time.
    template <typename RowFn>
    void RunDeterministic(RowFn&& sink);

    // The deterministic run, measured: the step metrics of every set-point
    // segment (each step; steps at one tick make one), in time order.
    std::vector<analysis::SegmentMetrics> RunMetrics();

    // Rows a realtime run can hold between two drains: 164 s of rows at
    // --every 1, for an output that stalls.
    static constexpr std::size_t kRingRows = std::size_t{1} << 14;

    // Runs on the real periodic timer. The timer thread hands each row to a
    // fixed ring; the calling thread drains it while the run goes and gives
    // the rows to sink (in order, a few at a time; called on this thread).
    // Memory does not grow with the run's length. Fills stats with the
    // timer's figures and returns the rows lost because the ring was full.
    std::uint64_t RunRealtime(const std::function<void(const SimRow* rows, std::size_t n)>& sink, TimerStats& stats);

    // Runs the relay experiment from the first tick until it ends (done or
    // given up); deterministic, as RunDeterministic. Returns its final state.
    RelaySnapshot RunRelay();

    // The deterministic run, recorded for the step test: the output (before
    // the dead time) and pv of every tick, valid while the simulator lives.
    const run::StepRecorder& RunRecord();

    // The loop's linear part as set up: the plant, the dead time, the gains
    // and the derivative filter the tick uses.
    analysis::LoopSpec LinearLoop() { return run::LinearLoopOf(loop_); }

    std::uint64_t Ticks() const noexcept { return ticks_; }
    ControlLoop& Loop() noexcept { return loop_; }

private:
    void PostLoopTick(int trend) noexcept override { lastTrend_.store(trend, std::memory_order_relaxed); }
    // Plays the schedule (measured or not) over every tick of the run.
    template <typename AfterTickFn>
    void StepTicks(bool measure, AfterTickFn&& afterTick);
    SimRow Row(std::uint64_t tick) noexcept;
    static void RealtimeTick(void* user) noexcept;

    SimOptions options_;
    ManualClock manual_;
    ClockSource manualSource_;
    ControlLoop loop_;
    std::uint64_t ticks_ = 0;
    run::Schedule schedule_;
    run::RunPlayer player_;  // the loop's tick observer
    std::unique_ptr<run::StepRecorder> recorder_;
    std::atomic<int> lastTrend_{0};
    TickPacer* pacer_ = nullptr;

    // Realtime run state. The ring is single-producer (timer thread: slots
    // and rtHead_), single-consumer (the draining thread: rtTail_).
    std::uint64_t rtTick_ = 0;  // timer thread
    std::unique_ptr<SimRow[]> rtRing_;
    alignas(64) std::atomic<std::uint64_t> rtHead_{0};
    alignas(64) std::atomic<std::uint64_t> rtTail_{0};
    std::atomic<std::uint64_t> rtLost_{0};
    std::atomic<bool> rtDone_{false};
};

template <typename AfterTickFn>
void Simulator::StepTicks(bool measure, AfterTickFn&& afterTick) {
    player_.Arm(schedule_, ticks_, loop_, measure);
    run::StepRun(
        loop_, manual_, ticks_, [&](std::uint64_t k) { return pacer_ == nullptr || pacer_->BeforeTick(k); },
        [&](std::uint64_t k) {
            const bool more = pacer_ == nullptr || pacer_->AfterTick(k);
            afterTick(k);
            return more;
        });
    player_.Disarm();
}

template <typename RowFn>
void Simulator::RunDeterministic(RowFn&& sink) {
    const std::uint64_t every = options_.every;
    std::uint64_t sinceRow = 0;  // a countdown: a 64-bit modulo per tick costs more than the tick's arithmetic
    StepTicks(false, [&](std::uint64_t k) {
        if (++sinceRow == every) {
            sinceRow = 0;
            sink(Row(k));
        }
    });
}

// The step test's fit on a run's record: the first-order model, or with
// fitStages 0 to 4 (--fit-stages) the ladder.
analysis::IdentifyResult IdentifyRecord(Simulator& simulator, const run::StepRecorder& record, int fitStages);

// The CSV header and one row as corvelan-sim prints them.
const char* CsvHeader() noexcept;
void AppendCsvRow(std::string& out, const SimRow& row, std::uint32_t intervalMs);

// The same for --metrics: one row per segment, empty fields where undefined.
const char* MetricsHeader() noexcept;
void AppendMetricsRow(std::string& out, const analysis::SegmentMetrics& m);
// The relay run's header and its one row: ku,pu_ms,ku_df,cycles,amplitude.
const char* RelayCsvHeader() noexcept;
void AppendRelayRow(std::string& out, const RelaySnapshot& relay);

// --identify: method,gain,t_ms,l_ms,rmse; rmse empty where the method has none.
const char* IdentifyCsvHeader() noexcept;
// With --fit-stages: the same and the ladder's stages.
const char* IdentifyStagesCsvHeader() noexcept;
void AppendIdentifyRow(std::string& out, const char* method, const analysis::FopdtModel& model,
                       std::optional<double> rmse);
// --rules: rule,type,kp,ti_ms,td_ms.
const char* RulesCsvHeader() noexcept;
void AppendRuleRow(std::string& out, const analysis::RuleRow& row);
// --margins: gm,pm_deg,ms,wc_rad_s,w180_rad_s,stable (1 or 0: LoopStable).
const char* MarginsCsvHeader() noexcept;
void AppendMarginsRow(std::string& out, const analysis::Margins& m, bool stable);

}  // namespace corvelan::sim
