#pragma once
// A run's measured segments read as an exercise's goals read them.
#include <optional>
#include <vector>

#include "analysis/frequency.h"
#include "analysis/step_metrics.h"
#include "exercise/checker.h"
#include "exercise/exercise.h"

namespace corvelan::run {

// The value of a goal's metric in a segment; nullopt where it is undefined.
std::optional<double> MetricOf(const analysis::SegmentMetrics& m, exercise::Metric metric) noexcept;

// What the checker needs to know of the loop's linear part (LinearLoopOf:
// the tuning and form in force on the true plant): whether it is stable,
// and its margins (ComputeMargins).
exercise::LoopFigures LoopFiguresOf(const analysis::LoopSpec& loop);

// The goal checks of a finished run whose segments are the exercise's, in
// its order, on loop; a goal whose segment was not measured finds its
// metrics undefined, and an unstable loop fails them all.
std::vector<exercise::GoalCheck> CheckRunGoals(const exercise::Exercise& ex,
                                               const std::vector<analysis::SegmentMetrics>& segments,
                                               const analysis::LoopSpec& loop);

}  // namespace corvelan::run
