#pragma once
// Decides an exercise's goals from measured step metrics. The metrics come
// through a function, so this unit does not depend on how they are computed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exercise.h"

namespace corvelan::exercise {

enum class GoalState {
    Pending,  // its step is still running
    Passed,
    Failed,   // over the limit, or the metric is undefined (never settled, ...)
    NoData,   // the run stopped before its step was decided
};

// One check per metric key of each goal.
struct GoalCheck {
    int goal = 0;  // 1-based, file order
    int step = 0;  // 1-based; 0 for a goal on a load change or on the loop
    int load = 0;  // 1-based; 0 for a goal on a step or on the loop
    std::string key;
    Metric metric = Metric::RiseMs;
    double limit = 0;
    std::optional<double> value;  // as measured; unset while undecided
    bool passed = false;
    GoalState state = GoalState::Pending;
    // A peak-time goal on a response that never passed its target: the
    // "peak" is only where the segment ended, and the goal is met.
    bool noOvershoot = false;
    // A margin goal on a loop that never crosses where the margin is read
    // (-180 degrees, or |L| = 1): no gain or phase takes it there, the
    // margin is unbounded, and the goal is met with no value.
    bool noCrossing = false;
    // Failed because the loop's linear part is unstable, whatever the run
    // measured; value is then unset.
    bool unstable = false;

    // A robustness goal's check: no segment.
    bool OnLoop() const noexcept { return step == 0 && load == 0; }
};

// What the loop's linear part says of itself (the student's tuning and form
// on the true plant; saturation and the set-point limiter left out), worked
// out by the caller, which knows the analysis: whether it is stable, and its
// margins (unset where the loop never crosses).
struct LoopFigures {
    bool stable = true;
    double ms = 0;
    std::optional<double> gainMargin, phaseMarginDeg;
};

// The measured value of a metric of a segment (1-based, in the run's order:
// Exercise::Segments(), which is one per step when there are no loads);
// nullopt when the metric is undefined there.
using MeasuredFn = std::function<std::optional<double>(int segment, Metric)>;

// After a complete run: goals in file order, each goal's keys in the order
// written. measured is called once per check (a peak-time check also asks
// for the overshoot), on the calling thread. With loop, an unstable loop
// fails every check (FailUnstable).
std::vector<GoalCheck> CheckGoals(const Exercise& ex, const MeasuredFn& measured, const LoopFigures* loop = nullptr);

enum class RunProgress {
    Running,   // the run goes on
    Finished,  // it ran to its end
    Stopped,   // the operator stopped it early
};

// A segment is decided once the next segment has started (more than its
// tick have run) or the run has reached its end. segment is 0-based in
// Segments(); StepDecided asks it of a step (1-based).
bool SegmentDecided(const Exercise& ex, const std::vector<ExerciseSegment>& segments, std::size_t segment,
                    std::uint64_t ticksRun, RunProgress progress) noexcept;
bool StepDecided(const Exercise& ex, int step, std::uint64_t ticksRun, RunProgress progress);

// During or after a run that may have stopped early: decided steps are
// checked as CheckGoals does; the others are Pending while running and
// NoData once stopped. measured is called only for decided steps. A goal on
// the loop is decided with the run's end, from loop (Pending without it).
std::vector<GoalCheck> CheckGoalsSoFar(const Exercise& ex, std::uint64_t ticksRun, RunProgress progress,
                                       const MeasuredFn& measured, const LoopFigures* loop = nullptr);

// The loop is unstable: every check that is not Pending fails, with no
// value, and says why (GoalCheck::unstable). A run that stopped early fails
// its undecided checks too: no step of an unstable loop can meet a goal.
void FailUnstable(std::vector<GoalCheck>& checks);

// The state as shown to the operator: "pendiente", "cumplido", "no
// cumplido", "sin datos".
std::string_view GoalStateText(GoalState s) noexcept;

}  // namespace corvelan::exercise
