/*
 * Flattens an exercise's steps and loads into one list of entries in tick order.
 */
#include "run/schedule.h"

#include <algorithm>

namespace corvelan::run {

void SortSchedule(Schedule& schedule) {
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const RunEntry& a, const RunEntry& b) { return a.tick < b.tick; });
}

Schedule ScheduleOf(const exercise::Exercise& ex, const std::function<double(double)>& level) {
    Schedule s;
    // Two entries at most per step and one per load: 3 steps and 2 loads reserve 8.
    s.reserve(2 * ex.steps.size() + ex.loads.size());
    for (const exercise::ExerciseStep& step : ex.steps) {
        s.push_back({step.tick, RunEntry::Kind::Setpoint, level ? level(step.setpoint) : step.setpoint, true});
        if (step.mode) s.push_back({step.tick, RunEntry::Kind::Mode, 0, *step.mode == exercise::ControlMode::Auto});
    }
    // Pushed after the steps because the stable sort keeps this order on equal ticks.
    for (const exercise::ExerciseLoad& load : ex.loads) s.push_back({load.tick, RunEntry::Kind::Load, load.load, true});
    SortSchedule(s);
    return s;
}

}  // namespace corvelan::run
