#pragma once
// A run's measured segments read as an exercise's goals read them.
#include <optional>
#include <vector>

#include "analysis/step_metrics.h"
#include "exercise/checker.h"
#include "exercise/exercise.h"

namespace corvelan::run {

// The value of a goal's metric in a segment; nullopt where it is undefined.
std::optional<double> MetricOf(const analysis::SegmentMetrics& m, exercise::Metric metric) noexcept;

// The goal checks of a finished run whose segments are the exercise's, in
// its order; a goal whose segment was not measured finds its metrics undefined.
std::vector<exercise::GoalCheck> CheckRunGoals(const exercise::Exercise& ex,
                                               const std::vector<analysis::SegmentMetrics>& segments);

}  // namespace corvelan::run
