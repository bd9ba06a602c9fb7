#pragma once
// The player of a run's schedule, a tick observer on the timer thread: an
// order due after tick n is written at the end of tick n and seen by tick
// n + 1 exactly, however late anyone else learns of the ticks. It can measure
// the run too: one segment per step and per load change, as StepAnalyzer
// cuts them (a load on a step's tick stays in the step's segment).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/step_metrics.h"
#include "control/loop.h"
#include "core/spinlock.h"
#include "run/schedule.h"

namespace corvelan::run {

class RunPlayer final : public TickObserver {
public:
    // next sees every tick first (the window's own live metrics).
    explicit RunPlayer(TickObserver* next = nullptr) noexcept : next_(next) {}

    // While no tick runs. Writes the orders due at tick 0 at once; the rest
    // follow from the ticks, 1-based from the run's start. With measure, the
    // ticks up to runTicks are measured (merge time 0: every step its own
    // segment). Allocates here and never while armed.
    void Arm(Schedule schedule, std::uint64_t runTicks, ControlLoop& loop, bool measure);
    // While no tick runs, or from any thread to have the next ticks ignored.
    void Disarm() noexcept { armed_.store(false, std::memory_order_release); }

    // Timer thread; no wait, no allocation.
    void OnLoopTick(const TickRecord& record) noexcept override;

    const Schedule& Entries() const noexcept { return schedule_; }
    // Any thread. Ticks seen so far, at most runTicks.
    std::uint64_t TicksRun() const noexcept { return ticksRun_.load(std::memory_order_acquire); }
    // Orders written to the loop so far.
    std::size_t EntriesApplied() const noexcept { return applied_.load(std::memory_order_acquire); }
    // Any thread. A segment (0-based, in the run's order) once ended: the
    // next one opened, or tick runTicks was measured; empty metrics before.
    analysis::SegmentMetrics Segment(std::size_t index) const noexcept;
    // Segments ended so far.
    std::size_t SegmentsEnded() const noexcept;
    // After the run, on the thread that stepped it: every segment, in order.
    std::vector<analysis::SegmentMetrics> TakeSegments();

private:
    void Apply(const RunEntry& e) noexcept;
    void Keep(const analysis::SegmentMetrics& m) noexcept;

    TickObserver* next_;
    std::atomic<bool> armed_{false};
    ControlLoop* loop_ = nullptr;
    Schedule schedule_;
    std::uint64_t runTicks_ = 0;
    // Timer thread while armed.
    std::size_t nextApply_ = 0, nextSeen_ = 0;
    double request_ = 0;  // the set point in force, for a load's segment
    std::optional<analysis::StepAnalyzer> analyzer_;
    std::uint64_t closedSeen_ = 0;
    // Ended segments; capacity for one per order and the last; guarded by lock_.
    mutable SpinLock lock_;
    std::vector<analysis::SegmentMetrics> ended_;
    std::atomic<std::uint64_t> ticksRun_{0};
    std::atomic<std::size_t> applied_{0};
};

}  // namespace corvelan::run
