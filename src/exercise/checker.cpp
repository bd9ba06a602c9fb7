#include "checker.h"

#include <cmath>

namespace corvelan::exercise {

bool StepDecided(const Exercise& ex, int step, std::uint64_t ticksRun, RunProgress progress) noexcept {
    if (step < 1 || static_cast<std::size_t>(step) > ex.steps.size()) return false;
    if (progress == RunProgress::Finished || ticksRun >= ex.RunTicks()) return true;
    // The next step applies on the tick after its tick count has run.
    const std::size_t next = static_cast<std::size_t>(step);
    return next < ex.steps.size() && ticksRun > ex.steps[next].tick;
}

std::vector<GoalCheck> CheckGoalsSoFar(const Exercise& ex, std::uint64_t ticksRun, RunProgress progress,
                                       const MeasuredFn& measured) {
    std::vector<GoalCheck> checks;
    for (std::size_t g = 0; g < ex.goals.size(); ++g) {
        const ExerciseGoal& goal = ex.goals[g];
        const bool decided = StepDecided(ex, goal.step, ticksRun, progress);
        for (const GoalLimit& l : goal.limits) {
            GoalCheck c{static_cast<int>(g + 1), goal.step, l.key, l.metric, l.limit, std::nullopt, false,
                        GoalState::Pending};
            if (decided) {
                c.value = measured(goal.step, l.metric);
                if (l.metric == Metric::PeakMs) {
                    const std::optional<double> overshoot = measured(goal.step, Metric::OvershootPct);
                    c.noOvershoot = c.value && overshoot && *overshoot == 0.0;
                }
                c.passed = c.noOvershoot || (c.value && std::isfinite(*c.value) && *c.value <= l.limit);
                c.state = c.passed ? GoalState::Passed : GoalState::Failed;
            } else if (progress == RunProgress::Stopped) {
                c.state = GoalState::NoData;
            }
            checks.push_back(std::move(c));
        }
    }
    return checks;
}

std::vector<GoalCheck> CheckGoals(const Exercise& ex, const MeasuredFn& measured) {
    return CheckGoalsSoFar(ex, ex.RunTicks(), RunProgress::Finished, measured);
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
