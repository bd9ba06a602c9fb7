#pragma once
// corvelan-sim --exercise FILE --check: whether an exercise can be met, and
// with what tuning, found as a student would find it: a step test on the
// true plant, the rules table on the model it gives, the relay's ultimate
// point, then a bounded grid search around the best of those.
#include <string>
#include <vector>

#include "exercise/exercise.h"
#include "sim_options.h"

namespace corvelan::sim {

// The search's bounds, for the help and the manual: a grid of 5 x 5 (x 5
// with a derivative time) around the best tuning so far, of factors 0.5 to 2
// of Kp, TI and TD, centred again while the best moves, up to kCheckPasses
// times; then the same with factors 0.84 to 1.19; at most kCheckMaxRuns
// runs in all for one plant.
inline constexpr int kCheckPasses = 4;
inline constexpr int kCheckMaxRuns = 600;
// Identifiers a hidden plant is sampled with when no --student is given:
// "muestra01" to "muestra20".
inline constexpr int kCheckSamples = 20;

// Runs the check; out gets its CSV, messages the Spanish lines for stderr.
// Returns the exit status: 0 when a tuning meets every goal (for a sample,
// for every sampled student), 1 otherwise, 2 when the line cannot be run.
int CheckExercise(const exercise::Exercise& ex, const std::string& fileName, const SimOptions& options,
                  std::string& out, std::vector<std::string>& messages);

}  // namespace corvelan::sim
