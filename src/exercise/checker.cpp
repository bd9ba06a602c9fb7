/*
 * Turns each limit of an exercise's goals into one GoalCheck, in goal order. Goals on the loop are
 * judged from the caller's LoopFigures once the run has ended. The others are judged from the
 * measured function as soon as their segment is decided. Undecided checks stay Pending, or become
 * NoData when the run was stopped. An unstable loop is applied last, over the finished list,
 * because it overrides results already written there.
 */
#include "checker.h"

#include <cmath>

namespace corvelan::exercise {

bool SegmentDecided(const Exercise& ex, const std::vector<ExerciseSegment>& segments, std::size_t segment,
                    std::uint64_t ticksRun, RunProgress progress) noexcept {
    // An index past the end is never decided, not even by a finished run.
    if (segment >= segments.size()) return false;
    if (progress == RunProgress::Finished || ticksRun >= ex.RunTicks()) return true;
    // The next segment starts on the tick after its tick count has run.
    const std::size_t next = segment + 1;
    // The last segment has no successor, so only the end of the run decides it. If the next
    // segment has tick 500, then 500 ticks run leave this one undecided and 501 decide it.
    return next < segments.size() && ticksRun > segments[next].tick;
}

bool StepDecided(const Exercise& ex, int step, std::uint64_t ticksRun, RunProgress progress) {
    // Step 0 must be refused here: it would pass the size comparison.
    if (step < 1 || static_cast<std::size_t>(step) > ex.steps.size()) return false;
    // A goal carrying nothing but the step number lets SegmentOf do the mapping, since with load
    // changes a step's number need not be its segment's.
    ExerciseGoal probe;
    probe.step = step;
    const std::optional<std::size_t> segment = ex.SegmentOf(probe);
    return segment && SegmentDecided(ex, ex.Segments(), *segment, ticksRun, progress);
}

namespace {

std::optional<double> LoopValue(const LoopFigures& f, Metric m) noexcept {
    switch (m) {
        case Metric::Ms: return f.ms;
        case Metric::GainMargin: return f.gainMargin;
        case Metric::PhaseMarginDeg: return f.phaseMarginDeg;
        default: return std::nullopt;
    }
}

// The limit itself passes in both directions. The finite test matters because an infinite value
// would otherwise satisfy a minimum.
bool Within(const GoalLimit& l, double value) noexcept {
    return std::isfinite(value) && (MetricIsMinimum(l.metric) ? value >= l.limit : value <= l.limit);
}

// A goal on the loop: decided once the run has ended, whatever it measured.
void CheckLoopGoal(const Exercise& ex, const ExerciseGoal& goal, int index, std::uint64_t ticksRun,
                   RunProgress progress, const LoopFigures* loop, std::vector<GoalCheck>& checks) {
    const bool ended = progress == RunProgress::Finished || ticksRun >= ex.RunTicks();
    for (const GoalLimit& l : goal.limits) {
        // Step and load are both 0, which is how GoalCheck::OnLoop recognises the check.
        GoalCheck c{index, 0, 0, l.key, l.metric, l.limit, std::nullopt, false, GoalState::Pending};
        if (ended && loop != nullptr) {
            c.value = LoopValue(*loop, l.metric);
            // A missing value meets the goal only for a metric with a minimum; with any other
            // metric it fails.
            c.noCrossing = !c.value && MetricIsMinimum(l.metric);
            c.passed = c.noCrossing || (c.value && Within(l, *c.value));
            c.state = c.passed ? GoalState::Passed : GoalState::Failed;
        } else if (progress == RunProgress::Stopped) {
            c.state = GoalState::NoData;
        }
        checks.push_back(std::move(c));
    }
}

}  // namespace

std::vector<GoalCheck> CheckGoalsSoFar(const Exercise& ex, std::uint64_t ticksRun, RunProgress progress,
                                       const MeasuredFn& measured, const LoopFigures* loop) {
    const std::vector<ExerciseSegment> segments = ex.Segments();
    std::vector<GoalCheck> checks;
    for (std::size_t g = 0; g < ex.goals.size(); ++g) {
        const ExerciseGoal& goal = ex.goals[g];
        if (goal.OnLoop()) {
            CheckLoopGoal(ex, goal, static_cast<int>(g + 1), ticksRun, progress, loop, checks);
            continue;
        }
        // A goal without a segment is never decided, so measured is not called for it.
        const std::optional<std::size_t> segment = SegmentIndex(segments, goal);
        const bool decided = segment && SegmentDecided(ex, segments, *segment, ticksRun, progress);
        for (const GoalLimit& l : goal.limits) {
            GoalCheck c{static_cast<int>(g + 1), goal.step, goal.load, l.key, l.metric, l.limit, std::nullopt, false,
                        GoalState::Pending};
            if (decided) {
                // The vector index is 0-based while measured counts segments from 1.
                const int which = static_cast<int>(*segment + 1);
                c.value = measured(which, l.metric);
                if (l.metric == Metric::PeakMs) {
                    const std::optional<double> overshoot = measured(which, Metric::OvershootPct);
                    // The overshoot must be known and exactly zero. With the peak time itself
                    // undefined the flag stays false and the check fails.
                    c.noOvershoot = c.value && overshoot && *overshoot == 0.0;
                }
                c.passed = c.noOvershoot || (c.value && Within(l, *c.value));
                c.state = c.passed ? GoalState::Passed : GoalState::Failed;
            } else if (progress == RunProgress::Stopped) {
                c.state = GoalState::NoData;
            }
            checks.push_back(std::move(c));
        }
    }
    // Must follow the loop above, since FailUnstable picks its checks by the states set there.
    if (loop != nullptr && !loop->stable) FailUnstable(checks);
    return checks;
}

std::vector<GoalCheck> CheckGoals(const Exercise& ex, const MeasuredFn& measured, const LoopFigures* loop) {
    return CheckGoalsSoFar(ex, ex.RunTicks(), RunProgress::Finished, measured, loop);
}

void FailUnstable(std::vector<GoalCheck>& checks) {
    for (GoalCheck& c : checks) {
        // Undecided checks of a run still going are left alone, while NoData ones go on to become
        // Failed.
        if (c.state == GoalState::Pending) continue;
        c.value.reset();
        c.passed = false;
        // Both exemptions are cleared so that no failed check still carries a reason for having
        // passed.
        c.noOvershoot = false;
        c.noCrossing = false;
        c.unstable = true;
        c.state = GoalState::Failed;
    }
}

std::string_view GoalStateText(GoalState s) noexcept {
    switch (s) {
        case GoalState::Pending: return "pendiente";
        case GoalState::Passed: return "cumplido";
        case GoalState::Failed: return "no cumplido";
        case GoalState::NoData: return "sin datos";
    }
    return "";
}

}  // namespace corvelan::exercise
