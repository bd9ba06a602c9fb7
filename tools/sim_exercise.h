#pragma once
// corvelan-sim --exercise: an exercise file run as the same options given by
// hand, and its goals decided from the run's step metrics.
#include <optional>
#include <string>
#include <vector>

#include "analysis/step_metrics.h"
#include "exercise/checker.h"
#include "exercise/exercise.h"
#include "sim_options.h"

namespace corvelan::sim {

// Fills options as by hand: --plant-k, --dead-time, --noise, --no-limit,
// --seconds, [controlador] as --d-on, --d-filter, --sp-weight, --antiwindup,
// --tracking and --bumpless, each step as --step and its mode as --mode at
// the step's time; the tuning (derived as "Auto" or explicit) unless
// options.tuningGiven, the seed unless options.seedGiven. The file's tuning goes through the window's
// gain check; on a fault returns false with one Spanish line naming the file.
bool ApplyExercise(const exercise::Exercise& ex, const std::string& fileName, SimOptions& options,
                   std::string& error);

// The value of a goal's metric in a step's segment; nullopt when undefined.
std::optional<double> MetricValue(const analysis::SegmentMetrics& m, exercise::Metric metric) noexcept;

// The goal checks of a finished run whose segments are one per step, in the
// steps' order; a goal whose step has no segment finds its metrics undefined.
std::vector<exercise::GoalCheck> CheckExerciseGoals(const exercise::Exercise& ex,
                                                    const std::vector<analysis::SegmentMetrics>& segments);

// objetivo,escalon,metrica,limite,valor,cumple; numbers in the shortest form
// that reads back, valor empty where undefined, cumple "si" or "no".
const char* GoalCheckHeader() noexcept;
void AppendGoalCheckRow(std::string& out, const exercise::GoalCheck& check);

}  // namespace corvelan::sim
